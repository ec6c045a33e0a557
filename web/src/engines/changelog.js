(function () {
  'use strict';

  // The history of Tessaryn's versions as the user reads it, newest first, so it is readable
  // without a connection. The first release is the version this page belongs to.

  const RELEASES = [
    ['0.7.15', '2026-12-10', 'Tessaryn op Windows en Android', [
      ['Nieuw', 'Tessaryn is er nu voor Windows en Android, met dezelfde vertrouwde administratie op beide.'],
      ['Toegevoegd', 'Apparaten koppel je veilig aan elkaar via het scherm Apparaten & synchronisatie.'],
      ['Verbeterd', 'Schermen passen zich beter aan kleine vensters en telefoons aan.'],
      ['Hersteld', 'Een lange huishoudnaam schuift niet meer over de knoppen in de bovenbalk.'],
    ]],
    ['0.7.12', '2026-12-02', 'Duidelijke betaalmaanden en gerichte prioriteit', [
      ['Verbeterd', 'Elke betaling toont duidelijk voor welke maand hij geldt, ook als je hem eerder betaalt.'],
      ['Toegevoegd', 'Je geeft één betaling voorrang zonder de volgorde van de rest te veranderen.'],
      ['Hersteld', 'Een betaling aan het einde van de maand verschoof soms naar de verkeerde maand.'],
    ]],
    ['0.7.11', '2026-12-02', 'Een duidelijker financieel overzicht', [
      ['Verbeterd', 'Het overzicht zet je saldo, je vaste lasten en je vrije ruimte overzichtelijk bij elkaar.'],
      ['Verduidelijkt', 'De uitleg bij de grafieken zegt in gewone woorden wat je ziet.'],
      ['Gewijzigd', 'Kaarten op het overzicht verberg of verschuif je zelf.'],
    ]],
    ['0.7.10', '2026-12-02', 'Totaalsaldo en beschikbare betaalruimte', [
      ['Nieuw', 'Het totaalsaldo van al je rekeningen staat bovenaan het overzicht.'],
      ['Toegevoegd', 'Je ziet per dag hoeveel betaalruimte er echt vrij is na leefgeld en huur.'],
      ['Hersteld', 'Gereserveerd geld voor de huur werd soms dubbel afgetrokken.'],
    ]],
    ['0.7.9', '2026-12-02', 'Verplaatste termijnen in het aflossingsplan', [
      ['Nieuw', 'Een termijn die je naar een andere datum verplaatst, staat op zijn nieuwe plek in het aflossingsplan.'],
      ['Verbeterd', 'Het plan rekent direct opnieuw wanneer je een termijn verschuift.'],
      ['Verduidelijkt', 'Bij een verplaatste termijn zie je de oorspronkelijke datum erbij.'],
    ]],
    ['0.7.8', '2026-12-02', 'Leefgeld op een eigen rekening beschermen', [
      ['Nieuw', 'Leefgeld op een aparte rekening blijft buiten de planning van je andere betalingen.'],
      ['Toegevoegd', 'Je kiest per potje of het leefgeld beschermd blijft.'],
      ['Verbeterd', 'De saldoplanning houdt rekening met beschermd leefgeld bij het inplannen van rekeningen.'],
    ]],
    ['0.7.7', '2026-12-02', 'Schulden pauzeren en een sluitende betaallijn', [
      ['Nieuw', 'Je zet een schuld tijdelijk op pauze, bijvoorbeeld tijdens een betalingsregeling.'],
      ['Verbeterd', 'De betaallijn sluit nu dag voor dag aan op je saldo.'],
      ['Hersteld', 'Een gepauzeerde termijn telde soms nog mee in de maandlasten.'],
      ['Onderhoud', 'Berekeningen van lange plannen zijn sneller.'],
    ]],
    ['0.7.6', '2026-11-13', 'Betaalregistraties en een actueel plansaldo', [
      ['Nieuw', 'Registreer een betaling met één klik vanuit elke betaallijst.'],
      ['Verbeterd', 'Het plansaldo werkt zich bij zodra je een betaling registreert.'],
      ['Hersteld', 'Een deelbetaling verdween soms uit de geschiedenis van een schuld.'],
    ]],
    ['0.7.5', '2026-11-06', 'Leefgeld eerst en betalingen met aandacht', [
      ['Gewijzigd', 'Leefgeld wordt altijd als eerste ingepland, vóór andere betalingen.'],
      ['Nieuw', 'De pagina Betalingen met aandacht toont wat krap wordt of te laat dreigt te komen.'],
      ['Verduidelijkt', 'Bij elke aandachtsbetaling staat waarom hij aandacht nodig heeft.'],
    ]],
    ['0.7.4', '2026-11-06', 'Leefgeld meenemen vóór extra aflossingen', [
      ['Gewijzigd', 'Extra aflossingen komen pas in beeld als je leefgeld tot het volgende inkomen gedekt is.'],
      ['Verbeterd', 'De veilige ruimte voor extra aflossingen is voorzichtiger berekend.'],
    ]],
    ['0.7.3', '2026-11-05', 'Banktoegang controleren vóór synchronisatie', [
      ['Toegevoegd', 'Tessaryn controleert of je banktoegang nog geldig is voordat het synchroniseert.'],
      ['Verduidelijkt', 'Een verlopen toestemming van je bank wordt in duidelijke taal gemeld.'],
      ['Hersteld', 'Een onderbroken synchronisatie liet soms een halve lijst transacties achter.'],
    ]],
    ['0.7.2', '2026-11-05', 'Een duidelijke route voor banksynchronisatie', [
      ['Nieuw', 'Een stappenplan leidt je van bankkeuze tot je eerste gesynchroniseerde transacties.'],
      ['Verduidelijkt', 'Bij elke stap staat wat Tessaryn wel en niet van je bank ophaalt.'],
    ]],
    ['0.7.1', '2026-11-05', 'Rekeningen kiezen vóór banksynchronisatie', [
      ['Toegevoegd', 'Je kiest zelf welke rekeningen je koppelt voordat er iets wordt opgehaald.'],
      ['Verbeterd', 'Gekoppelde rekeningen tonen hun naam en soort in het overzicht.'],
    ]],
    ['0.7.0', '2026-11-05', 'Deelbetalingen en één compleet betaaloverzicht', [
      ['Nieuw', 'Betaal een rekening in delen; Tessaryn houdt het openstaande deel bij.'],
      ['Nieuw', 'Alle betalingen staan op één pagina, per maand en met filters.'],
      ['Verbeterd', 'Een betaling toont overal dezelfde datum en hetzelfde bedrag.'],
      ['Hersteld', 'Eenmalige rekeningen zonder vervaldatum ontbraken soms in de lijst.'],
    ]],
    ['0.6.1', '2026-11-05', 'Ondersteuning direct bereikbaar', [
      ['Toegevoegd', 'Help & Ondersteuning is direct te openen vanuit het menu.'],
      ['Verbeterd', 'Handleidingen zijn ook zonder internet te lezen.'],
    ]],
    ['0.6.0', '2026-11-05', 'Uitbreidingen en een gezin dat meegroeit', [
      ['Nieuw', 'Nodig een tweede ouder uit om samen de administratie te beheren.'],
      ['Nieuw', 'Kinderen krijgen een eigen account met een passend overzicht.'],
      ['Toegevoegd', 'Uitbreidingen zijn per module aan en uit te zetten.'],
    ]],
    ['0.5.1', '2026-11-05', 'Handleiding bij installatie bijgewerkt', [
      ['Verduidelijkt', 'De handleiding beschrijft de installatie stap voor stap met de nieuwe schermen.'],
      ['Onderhoud', 'Verouderde verwijzingen in de handleiding zijn bijgewerkt.'],
    ]],
    ['0.4.0', '2026-11-05', 'Modules en Tessaryn Junior', [
      ['Nieuw', 'Modules voegen extra functies toe, zoals een jaarplanner en een abonnementenbewaker.'],
      ['Nieuw', 'Met Tessaryn Junior leren kinderen sparen met een eigen doel.'],
      ['Verbeterd', 'Het menu groepeert modules apart van je eigen financiën.'],
    ]],
    ['0.3.10', '2026-11-02', 'Duidelijke voortgang en inkomstenkeuze', [
      ['Verbeterd', 'Bij het instellen zie je hoeveel stappen je nog hebt.'],
      ['Toegevoegd', 'Je kiest een inkomen uit een lijst met veelvoorkomende soorten.'],
      ['Hersteld', 'Een inkomen zonder vaste dag werd op de verkeerde datum verwacht.'],
    ]],
    ['0.3.9', '2026-11-02', 'Meer gemak in je administratie', [
      ['Verbeterd', 'Formulieren onthouden je laatste keuzes voor categorie en frequentie.'],
      ['Toegevoegd', 'Eigen inkomstencategorieën voeg je toe vanuit het formulier.'],
      ['Hersteld', 'Bedragen met een punt als scheidingsteken werden verkeerd gelezen.'],
    ]],
    ['0.3.8', '2026-11-01', 'Meer overzicht, op jouw manier', [
      ['Nieuw', 'Kies een licht of donker thema en een kleur die bij je past.'],
      ['Toegevoegd', 'Tekstgrootte en dichtheid stel je zelf in.'],
      ['Verbeterd', 'Contrast van teksten is in beide thema’s beter leesbaar.'],
    ]],
    ['0.3.7', '2026-11-01', 'Hulp en duidelijke toegang', [
      ['Toegevoegd', 'Vanuit het inlogscherm open je direct de handleiding.'],
      ['Verduidelijkt', 'Meldingen bij een verkeerde pincode of wachtwoord zijn duidelijker.'],
      ['Hersteld', 'Na vergrendelen bleef het menu soms open staan.'],
    ]],
    ['0.3.6', '2026-11-01', 'Versleutelde reservekopieën', [
      ['Nieuw', 'Maak een back-up die versleuteld is met je eigen back-upwachtwoord.'],
      ['Toegevoegd', 'Een back-up zet je terug met een voorbeeld van wat er verandert.'],
      ['Verduidelijkt', 'Tessaryn laat zien wanneer je laatste back-up is gemaakt.'],
    ]],
    ['0.3.5', '2026-11-01', 'Bankimport en persoonlijk gebruik', [
      ['Nieuw', 'Bankimport: lees afschriften van je bank in als CSV-, Excel- of MT940-bestand.'],
      ['Toegevoegd', 'Herkende tegenpartijen koppel je aan je vaste lasten.'],
      ['Verbeterd', 'Je administratie is beter afgestemd op persoonlijk gebruik thuis.'],
    ]],
    ['0.3.4', '2026-10-31', 'Windows 10 en 11', [
      ['Verbeterd', 'Tessaryn werkt op zowel Windows 10 als Windows 11.'],
      ['Hersteld', 'Het venster opende op sommige schermen buiten beeld.'],
    ]],
    ['0.3.3', '2026-10-31', 'Onderhoud van de Windows-uitgave', [
      ['Onderhoud', 'De installatie en snelkoppelingen zijn betrouwbaarder.'],
      ['Hersteld', 'Een snelkoppeling op het bureaublad wees na een update naar de oude plek.'],
    ]],
    ['0.3.2', '2026-10-31', 'Duidelijker bijwerken', [
      ['Verduidelijkt', 'Het updatevenster laat zien welke versie je hebt en welke beschikbaar is.'],
      ['Verbeterd', 'Je wijzigingen worden bewaard voordat een update begint.'],
    ]],
    ['0.3.1', '2026-10-31', 'Onderhoud van introductie en accounts', [
      ['Onderhoud', 'De introductie en het aanmaken van accounts zijn opgeschoond.'],
      ['Hersteld', 'Een geboortedatum in de toekomst werd niet geweigerd.'],
    ]],
    ['0.3.0', '2026-10-31', 'Een persoonlijke start', [
      ['Nieuw', 'Een korte introductie helpt je je inkomsten, vaste lasten en schulden in te vullen.'],
      ['Toegevoegd', 'Geef je huishouden een eigen naam.'],
    ]],
    ['0.2.1', '2026-10-31', 'Een schone, eigen administratie', [
      ['Gewijzigd', 'Een nieuw account begint met een lege administratie zonder voorbeeldgegevens.'],
      ['Hersteld', 'Voorbeeldgegevens konden in een nieuwe administratie achterblijven.'],
    ]],
    ['0.2.0', '2026-10-31', 'De eerste Tessaryn-uitgave', [
      ['Nieuw', 'Houd je inkomsten, vaste lasten, schulden en leefgeld bij op je eigen computer.'],
      ['Nieuw', 'Een persoonlijk aflossingsplan laat zien wanneer je schuldenvrij bent.'],
      ['Nieuw', 'Je administratie staat in een eigen, beveiligd lokaal account.'],
    ]],
  ];

  globalThis.TessarynChangelog = Object.freeze(RELEASES.map(([version, date, title, changes]) => Object.freeze({
    version,
    date,
    title,
    changes: Object.freeze(changes.map((pair) => Object.freeze(pair.slice()))),
  })));
})();
