'use strict';
// Pages are addressed by the address's fragment. The sidebar lists its routes in this order.

const SIDEBAR_ROUTES = [
  ['overzicht', 'Overzicht'],
  ['inkomsten', 'Inkomsten'],
  ['lasten', 'Vaste Lasten'],
  ['budget', 'Leefgeld & Buffer'],
  ['schulden', 'Schulden & Regelingen'],
  ['betalingen', 'Alle betalingen'],
  ['aandacht', 'Betalingen met aandacht'],
  ['bank', 'Banktransacties'],
  ['gekoppelde-rekeningen', 'Gekoppelde rekeningen'],
  ['plan', 'Aflossingsplan'],
  ['maandafsluiting', 'Maandafsluiting'],
  ['scenarios', 'Planner · scenario’s'],
  ['gezin', 'Gezin'],
  ['modules', 'Modules'],
  ['apparaten', 'Apparaten & synchronisatie'],
  ['instellingen', 'Instellingen'],
  ['ondersteuning', 'Help & Ondersteuning'],
  ['feedback', 'Feedback'],
  ['changelog', 'Changelog'],
  ['over', 'Over'],
];

const MODULE_ROUTES = [
  ['inzicht-plus', 'Inzicht Plus'],
  ['documentenkluis', 'Documentenkluis'],
  ['abonnementenbewaker', 'Abonnementenbewaker'],
  ['junior-groei', 'Junior Groei'],
  ['jaarplanner', 'Jaarplanner'],
  ['begeleider', 'Delen met een begeleider'],
];

const ROUTE_TITLES = new Map([
  ...SIDEBAR_ROUTES,
  ['account', 'Mijn account'],
  ['meldingen', 'Meldingen'],
  ...MODULE_ROUTES,
]);
const MODULE_ROUTE_IDS = new Set(MODULE_ROUTES.map(([id]) => id));
const ROUTE_ALIASES = new Map([['agenda', 'betalingen']]);

// The route of a fragment ('#agenda', 'lasten', ''): an alias gives its route, anything unknown the overview.
function routeOf(fragment) {
  let id = String(fragment == null ? '' : fragment).replace(/^#/, '');
  try {
    id = decodeURIComponent(id);
  } catch (_) {
    return 'overzicht';
  }
  if (ROUTE_ALIASES.has(id)) return ROUTE_ALIASES.get(id);
  return ROUTE_TITLES.has(id) ? id : 'overzicht';
}

function routeTitle(id) {
  return ROUTE_TITLES.get(id) || 'Overzicht';
}

function go(route) {
  const target = '#' + route;
  if (window.location.hash === target) {
    view = routeOf(route);
    render();
    window.scrollTo(0, 0);
  } else {
    window.location.hash = target;
  }
}

function onHashChange() {
  view = routeOf(window.location.hash);
  render();
  window.scrollTo(0, 0);
}

// The settings buttons: the appearance button only scrolls when the settings are already shown.
function goSettings(scrollOnly) {
  if (scrollOnly && view === 'instellingen') window.scrollTo(0, 0);
  else go('instellingen');
}
