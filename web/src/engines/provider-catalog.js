(function () {
  'use strict';

  // An offline catalogue of Dutch payees and payers, each with one category, and a matcher that
  // recognises a catalogue entry in a bank row's counterparty and description. Names only: no
  // rates, agreements or advice.

  const CATEGORIES = Object.freeze(['Wonen', 'Energie', 'Water', 'Netbeheer', 'Internet & televisie', 'Telefonie',
    'Zorgverzekering', 'Verzekeringen', 'Vervoer', 'Belastingen', 'Abonnementen', 'Sport & vrije tijd',
    'Onderwijs & opvang', 'Financieel', 'Achteraf betalen', 'Incasso & deurwaarders', 'Betaaldiensten', 'Zakelijk']);
  const COLLECTION = 'Incasso & deurwaarders';
  const PAYMENT_SERVICE = 'Betaaldiensten';

  // Each category's own names, in build order.
  const OWN = Object.freeze({
    'Wonen': [
      'Woningcorporatie', 'Verhuurder', 'Hypotheekverstrekker', 'Vereniging van Eigenaren', 'Accolade', 'Alwel',
      'Bo-Ex', 'BrabantWonen', 'De Alliantie', 'De Key', 'Domijn', 'Domus Vastgoed', 'Dynhus', 'Eigen Haard', 'Elkien',
      'Havensteder', 'HEEMwonen', 'IJsseldal Wonen', 'Intermaris', 'Lefier', 'Lieven de Key', 'Maasdelta', 'Mitros',
      'Mooiland', 'Nijestee', 'Omnia Wonen', 'Parteon', 'Patrimonium Groningen', 'Portaal', 'Rochdale', 'Staedion',
      'Stadgenoot', 'Stadlander', 'Thús Wonen', 'Tiwos', 'Trivire', 'Vidomes', 'Vivare', 'Waardwonen',
      'Wonen Noordwest Friesland', 'WonenBreburg', 'Wonen Limburg', 'Woonbron', 'Wooncompagnie', 'WoonFriesland',
      'Wooninc.', 'Woonopmaat', 'Woonstad Rotterdam', 'Woonzorg Nederland', 'Ymere', 'Zayaz'
    ],
    'Energie': [
      'ANWB Energie', 'Budget Energie', 'Coolblue Energie', 'DELTA Energie', 'Eneco', 'ENGIE', 'Energiedirect',
      'Essent', 'Frank Energie', 'Greenchoice', 'Innova Energie', 'Mega', 'NextEnergy', 'OM | nieuwe energie', 'Oxxio',
      'Powerpeers', 'Pure Energie', 'Tibber', 'UnitedConsumers', 'Vandebron', 'Vattenfall', 'Vrijopnaam',
      'Youfone Energie', 'Zonneplan'
    ],
    'Water': [
      'Brabant Water', 'Dunea', 'Evides', 'Oasen', 'PWN', 'Vitens', 'Waterbedrijf Groningen', 'Waternet',
      'WMD Drinkwater', 'WML'
    ],
    'Netbeheer': [
      'Coteq Netbeheer', 'Enexis Netbeheer', 'Liander', 'RENDO Netwerken', 'Stedin', 'Westland Infra'
    ],
    'Internet & televisie': [
      'Budget Alles-in-1', 'Caiway', 'DELTA', 'Freedom Internet', 'KPN', 'Odido', 'Odido Thuis', 'Solcon', 'Starlink',
      'Tweak', 'Youfone', 'Ziggo', 'Ziggo Zakelijk', 'Online.nl'
    ],
    'Telefonie': [
      '50+ Mobiel', 'Ben', 'Budget Mobiel', 'hollandsnieuwe', 'KPN Mobiel', 'Lebara', 'Lyca Mobile', 'Odido Mobiel',
      'Sim Only', 'Simpel', 'Simyo', 'Vodafone', 'Youfone Mobiel'
    ],
    'Zorgverzekering': [
      'a.s.r. Zorg', 'Anderzorg', 'Aevitae', 'CZ', 'CZdirect', 'De Friesland', 'De christelijke zorgverzekeraar',
      'DSW', 'FBTO Zorg', 'HEMA Zorgverzekering', 'Ik kies zelf van a.s.r.', 'Interpolis Zorg', 'IZA', 'IZZ', 'Just',
      'Menzis', 'Nationale-Nederlanden Zorg', 'OHRA Zorg', 'ONVZ', 'Salland', 'Stad Holland', 'UMC Zorgverzekering',
      'Univé Zorg', 'UnitedConsumers Zorg', 'VGZ', 'VinkVink', 'VvAA Zorgverzekering', 'ZEKUR', 'ZieZo',
      'Zilveren Kruis', 'Zorg en Zekerheid'
    ],
    'Verzekeringen': [
      'ABN AMRO Verzekeringen', 'Achmea', 'Aegon', 'Allianz Direct', 'ANWB Verzekeringen', 'a.s.r.', 'Centraal Beheer',
      'De Goudse', 'De Vereende', 'Diks Verzekeringen', 'Europeesche Verzekeringen', 'FBTO', 'HEMA Verzekeringen',
      'InShared', 'Interpolis', 'Klaverblad', 'Lancyr', 'Nationale-Nederlanden', 'Nh1816 Verzekeringen', 'OHRA',
      'Promovendum', 'Reaal', 'TAF', 'Turien & Co.', 'Unigarant', 'Univé', 'VvAA', 'ZLM'
    ],
    'Vervoer': [
      'ANWB', 'Arriva', 'Ayvens', 'BMW Financial Services', 'BP', 'DATS 24', 'Esso', 'Felyx',
      'Fiat Financial Services', 'Greenwheels', 'GVB', 'HTM', 'LeasePlan', 'Louwman Financial Services', 'MyWheels',
      'NS', 'OVpay', 'Q-Park', 'Qbuzz', 'RET', 'Shell', 'Sixt', 'Tango', 'Texaco', 'Toyota Financial Services',
      'Transdev', 'Volkswagen Pon Financial Services', 'Yellowbrick', 'EasyPark', 'Parkmobile', 'ANWB Onderweg',
      'NS Flex'
    ],
    'Belastingen': [
      'Belastingdienst', 'Centraal Administratie Kantoor (CAK)', 'CJIB', 'Douane', 'Gemeentelijke belastingen', 'RDW',
      'Waterschapsbelasting', 'BsGW', 'BghU', 'GBLT', 'Gemeentebelastingen Amstelland', 'Gemeente Amsterdam',
      'Gemeente Den Haag', 'Gemeente Rotterdam', 'Gemeente Smallingerland', 'Gemeente Utrecht', 'Meerlanden',
      'Noordelijk Belastingkantoor', 'Regionale Belasting Groep', 'Sabewa Zeeland', 'SVHW', 'Tribuut',
      'Waterschap Aa en Maas', 'Waterschap Rivierenland', 'Wetterskip Fryslân'
    ],
    'Abonnementen': [
      'Adobe', 'Amazon Prime', 'Apple', 'Apple Music', 'Apple TV+', 'Audible', 'Canal+', 'ChatGPT', 'Crunchyroll',
      'Disney+', 'Duolingo', 'ESPN', 'Google One', 'HBO Max', 'iCloud+', 'Microsoft 365', 'Netflix',
      'Nintendo Switch Online', 'NLZIET', 'NPO Plus', 'Pathé Thuis', 'PlayStation Plus', 'Podimo', 'SkyShowtime',
      'Spotify', 'Storytel', 'Videoland', 'Viaplay', 'Xbox Game Pass', 'YouTube Premium', 'Algemeen Dagblad',
      'De Correspondent', 'De Telegraaf', 'de Volkskrant', 'NRC', 'Trouw'
    ],
    'Sport & vrije tijd': [
      'Anytime Fitness', 'Basic-Fit', 'ClassPass', 'Fit For Free', 'Fitnessclub', 'Fitland', 'TrainMore', 'SportCity',
      'Sportvereniging', 'Verenigingscontributie', 'Museumkaart', 'Pathé Unlimited', 'Postcode Loterij',
      'VriendenLoterij', 'Nederlandse Loterij'
    ],
    'Onderwijs & opvang': [
      'DUO', 'Kinderopvang', 'Opleidingsinstituut', 'Schoolbijdrage', 'Studiekosten', 'Partou', 'Kindergarden',
      'Humankind', 'CompaNanny', 'Smallsteps', 'Korein', 'KION', 'Junis Kinderopvang', 'LOI', 'NTI', 'NCOI'
    ],
    'Financieel': [
      'ABN AMRO', 'ASN Bank', 'bunq', 'ING', 'Knab', 'Rabobank', 'RegioBank', 'Revolut', 'SNS', 'Triodos Bank', 'N26',
      'Openbank', 'Volksbank', 'Wise'
    ],
    'Achteraf betalen': [
      'AfterPay', 'Billink', 'in3', 'Klarna', 'Riverty', 'Santander', 'SprayPay', 'FLOA', 'Alma'
    ],
    'Incasso & deurwaarders': [
      'Accountor Nederland', 'Alektum', 'Bosveld Incasso en Gerechtsdeurwaarders', 'BvCM Collections', 'Cannock',
      'Cannock Outsourcing', 'CMIB Incassobureau', 'coeo Incasso', 'CollectMasters', 'Credifin Nederland',
      'Creditreform Nederland', 'Flanderijn', 'GGN', 'Groot & Evers', 'Incassobureau De Man & Partners',
      'Incassobureau De Nederlanden', 'Incassobureau Fiditon', 'Incassobureau Plaggemars', 'Intrum',
      'Janssen & Janssen c.s. Gerechtsdeurwaarders', 'LAVG', 'Looijmans Van Leeuwen Incassobureau', 'Nijstad & Toonen',
      'Riverty Administration Services', 'Riverty Services Netherlands', 'Rosmalen Gerechtsdeurwaarders',
      'Snijder Incasso en Gerechtsdeurwaarders', 'Syncasso', 'Trust Krediet Beheer', 'Ultimoo Incasso', 'Zuyd Groep'
    ],
    'Betaaldiensten': [
      'Adyen', 'Buckaroo', 'iDEAL', 'Mollie', 'MultiSafepay', 'PayPal', 'Stripe', 'Tikkie', 'Worldline', 'Wero',
      'Pay.nl', 'CM.com'
    ],
    'Zakelijk': [
      'Antagonist', 'Cloudflare', 'Exact', 'GitHub', 'Google Workspace', 'Hetzner', 'Hostnet', 'JouwWeb',
      'Kamer van Koophandel', 'Moneybird', 'Mijndomein', 'Openprovider', 'OVHcloud', 'Shopify', 'Squarespace',
      'STRATO', 'TransIP', 'Versio', 'Vimexx', 'Wix', 'Yourhosting', 'AWS', 'DigitalOcean', 'DirectAdmin', 'cPanel',
      'HoorayHR', 'KPN Zakelijk', 'Odido Business', 'Plesk', 'SnelStart', 'Twinfield', 'e-Boekhouden.nl'
    ]
  });

  // Fibre-network providers, then water boards, tax collaborations and the allowances office.
  const FIBRE = [
    'TriNed', 'SNLLR', 'Jonaz', 'Kliksafe', 'Multifiber', 'Onvi', 'Rapid XS', 'Glasnet', 'Stipte', 'Fiber',
    'i4Networks', 'X2Com', 'Infopact', 'RoutIT', 'Dstny', 'PLINQ', 'Nextpertise', 'NG-BLU Networks', 'Petit',
    'Voiceworks', 'Sewan', 'Signet', 'EDPnet', 'Proxsys', 'KeenSystems', 'Yielder', 'A2B Internet', 'Previder',
    'Simpel Internet', 'Kabelnoord.nl'
  ];
  const TAX_BODIES = [
    'Waterschap Amstel, Gooi en Vecht', 'Waterschap Brabantse Delta', 'Waterschap De Dommel',
    'Hoogheemraadschap De Stichtse Rijnlanden', 'Hoogheemraadschap van Delfland',
    'Waterschap Drents Overijsselse Delta', 'Hoogheemraadschap Hollands Noorderkwartier', 'Waterschap Hollandse Delta',
    "Waterschap Hunze en Aa's", 'Waterschap Limburg', 'Waterschap Noorderzijlvest', 'Waterschap Rijn en IJssel',
    'Hoogheemraadschap van Rijnland', 'Waterschap Scheldestromen',
    'Hoogheemraadschap van Schieland en de Krimpenerwaard', 'Waterschap Vallei en Veluwe', 'Waterschap Vechtstromen',
    'Waterschap Zuiderzeeland', 'Cocensus', 'Belastingsamenwerking Oost-Brabant',
    'Belastingsamenwerking Gouwe-Rijnland', 'Belastingsamenwerking West-Brabant', 'GBTwente', 'Dienst Toeslagen'
  ];

  // Registered housing corporations, licensed energy suppliers and the municipalities.
  const HOUSING_REGISTER = [
    'Woningstichting Servatius', 'Openbaar Belang', 'deltaWonen', 'De Bouwvereniging', 'Domesta',
    'Woningbouw Achtkarspelen', 'Woningstichting Van Alckmaer voor Wonen', 'Volkshuisvesting Arnhem', 'Wold en Waard',
    'Wonen Zuid', 'Krijtland Wonen', "L'Escaut Woonservice", 'Woningstichting SWZ', 'LEKSTEDEwonen',
    "Woonstichting 'thuis", 'Woonstichting Stek', 'Woningstichting Weststellingwerf', 'R.K. Woningstichting Ons Huis',
    'Mijande Wonen', 'Wormerwonen', 'Weller Wonen', 'Elan Wonen', 'Mozaïek Wonen', 'Woonwaarts',
    'Woningstichting Vanhier Wonen', 'Antares Woonservice', 'Woonstichting Patrimonium',
    'Woonstichting Volksbelang Helmond', 'Woningstichting Heteren', 'ZOwonen', 'Wassenaarsche Bouwstichting',
    'Woonwenz', 'Zaandams Volkshuisvesting (ZVH)', "Woningbouwvereniging 'Bolnes'", 'Woningbouwvereniging De Sleutels',
    'Woonstichting Langedijk', 'WYwonen', 'Woonstichting Triada', 'Woonstichting Vryleve',
    'Bouwvereniging Huis en Hof', 'KleurrijkWonen', 'Viverion', 'WoonWest', "Almelose Woningstichting 'Beter Wonen'",
    'Woonconcept', 'Woningstichting Wierden en Borgen', 'UWOON', 'Woningstichting Samenwerking Vlaardingen',
    'Woningbouwvereniging Arnemuiden', 'Christelijke Woningstichting Patrimonium', 'Dudok Wonen', 'De Huismeesters',
    'Woningstichting Naarden', 'ARCADE mensen en wonen', 'Clavis', 'Woningstichting Huis en Hof',
    'Woningstichting Haag Wonen', 'Rhiant', 'Woningstichting De Goede Woning', 'TBV', 'Oost West Wonen',
    'Velison Wonen', 'Trudo', 'QuaWonen', 'Woonforte', 'Eelder Woningbouw', 'Woonpunt', 'Actium',
    'Woonstichting Hulst', 'Fien Wonen', 'Woningstichting Kennemer Wonen', 'Rondom Wonen',
    'Woningbouwvereniging Poortugaal', 'Brederode Wonen', 'Woningstichting Meerssen', 'Pré Wonen', 'Destion',
    'Woonmeij', 'Woonstichting VechtHorst', 'Woonborg', 'WoonInvest', 'Woningstichting Sint Antonius van Padua',
    'Woningstichting Ons Doel', 'Woningstichting Goud Wonen', 'Wooncompas', 'Woningbouwvereniging Rosehaghe',
    'Woningstichting Rentree', 'HW Wonen', 'Woningstichting Veenvesters', 'Woonstichting Groninger Huis',
    'Woningbouwvereniging Oostzaanse Volkshuisvesting', 'Woningstichting Habeko Wonen', 'Wonen Delden', 'Cazas Wonen',
    'Woningstichting Veluwonen', 'Woningstichting Anna Paulowna', "Woningbouwvereniging 'Heerjansdam'", 'ProWonen',
    'Jutphaas Wonen', 'Vincio Wonen', "'Beter Wonen'", 'Tablis Wonen', 'De Woonschakel Westfriesland',
    'Woningstichting Het Grootslag', 'Area', 'Wonion', 'Woningstichting Sint Joseph Almelo',
    'Woningstichting Woningbelang', 'Bazalt Wonen', 'Omthuis', 'Woningbouwvereniging Samenwerking Slikkerveer',
    'Woongoed Middelburg', 'Casade', 'Woningstichting Wageningen', 'Woonstichting Zaam Wonen',
    'Woningstichting Helpt Elkander', 'Laurentius', 'Sité Woondiensten', 'Woningstichting Maasvallei Maastricht',
    'Welbions', 'Wonen Midden-Delfland', 'Rijswijk Wonen', 'Baston Wonen Stichting',
    "Woningbouwvereniging 'St. Willibrordus'", 'Woonwaard Noord-Kennemerland', '3B Wonen',
    'Woningbouwvereniging Bergopwaarts', 'Woonstichting JOOST', 'Woningstichting Maarn', 'Woningstichting Den Helder',
    'Woonservice IJsselland', 'Reggewoon', 'Woonbedrijf ieder1', 'Dunavie', "Woningbouwvereniging 'Beter Wonen'",
    '"De Goede Woning"', 'Woonbedrijf SWS.Hhvl', 'Woonstichting Charlotte van Beuningen', 'Talis',
    'Woningstichting SallandWonen', 'Rijnhart Wonen', 'Woningbeheer De Vooruitgang', 'Poort6',
    "Woningbouwstichting 'Beter Wonen' Ammerstol", 'Woontij', 'Woongoed Zeeuws-Vlaanderen', 'Groen Wonen Vlist',
    "Woningstichting 'Wuta' (Wacht uw tijd af)", 'Zeeuwland', 'Woningstichting Vecht en Omstreken',
    'Lek en Waard Wonen', 'Wonen Wittem', 'Woningstichting Berg en Terblijt', 'Woningbouwvereniging Hoek van Holland',
    'Woonpartners', 'HABION', 'Oosterpoort Wonen', 'Woningstichting Tubbergen', 'de Woonmensen',
    'Ons Huis, Woningstichting', 'Woningstichting Nijkerk', 'Woonstichting Land van Altena',
    'Christelijke Woningstichting De Goede Woning', 'Christelijke Woonstichting Patrimonium', 'Woongroen',
    'Woondiensten Enkhuizen', "'Goed Wonen Gemert'", 'Wetland Wonen Groep', "Woningbouwstichting 'Reeuwijk'",
    'Woonveste', 'woCom', 'Woningstichting Vechtdal Wonen', 'Thuisvester', 'WSG', 'Leystromen', 'Acantus',
    'Woningstichting de Zaligheden', 'Woningstichting Woonvizier', 'Mercatus', 'PeelrandWonen', 'Plavei',
    'Woonstichting De Kernen', 'Woningstichting Maasdriel', 'NabijWonen', 'Woningvereniging Woonik', 'Nester',
    'Woningstichting De Woonplaats', 'Woningstichting Compaen', 'Woningstichting Woensdrecht', 'WOONstichting Gendt',
    'Oost Flevoland Woondiensten', 'Wonen Vierlingsbeek', 'Woningstichting Putten',
    'Woningcorporatie Het Gooi en Omstreken', 'Woonservice Drenthe', 'Thius', 'Woonstichting Centrada',
    'Woningstichting GoedeStede', 'De Woningraat', 'Woonstichting Valburg', 'De Leeuw van Putten',
    'Woningstichting De Volmacht', 'Beveland Wonen', 'Woonkwartier', 'Studenten Huisvesting', 'WBO Wonen',
    'Woonkracht10', 'Ouderenhuisvesting Rotterdam', 'SSHN', 'Jongeren Huisvesting Twente', 'Idealis',
    'Harmonisch Wonen', 'DUWO', 'Woonpalet Zeewolde', 'Woningbouwvereniging Gelderland', 'Woonstede',
    'Woningstichting Ressort Wonen', 'Woonin', 'Humanitas Huisvesting', 'MaasWonen', 'Rhenam Wonen', 'Waterweg Wonen',
    'Woningbedrijf Velsen', 'Woningstichting Barneveld', 'Woningstichting Nieuwkoop', 'Woondiensten Aarwoude',
    'Woonplus Schiedam', 'Woonstichting De Zes Kernen', 'Woonstichting De Marken', 'Woonpartners Midden-Holland',
    'Hef Wonen', 'Hof Wonen', 'Stedelink'
  ];
  const ENERGY_SUPPLIERS = [
    'AllureNRG', 'Audax Renewables Nederland', 'Chiriqui', 'Clean Energy', 'ConceptsnSolutions',
    'Coöperatieve vereniging NLD energie', 'DigiWatt Energie', 'e-Energy Europe', 'Energiek', 'Energyhouse',
    'EnergyZero', 'EP Commodities', 'GGP', 'HalloStroom Energie', 'Hezelaer Energy', 'Kikker Energie',
    'Noord Energie KZ', 'Nieuw Hollands Energiebedrijf', 'OpenSource Energie', 'Scholt Energy', 'SEFE Energy Limited',
    'ServiceHouse', 'Slim met Energie', 'VanHelder', 'Ventum'
  ];
  const MUNICIPALITIES = [
    'Aa en Hunze', 'Aalsmeer', 'Aalten', 'Achtkarspelen', 'Alblasserdam', 'Albrandswaard', 'Alkmaar', 'Almelo',
    'Almere', 'Alphen aan den Rijn', 'Alphen-Chaam', 'Altena', 'Ameland', 'Amersfoort', 'Amstelveen', 'Amsterdam',
    'Apeldoorn', 'Arnhem', 'Assen', 'Asten', 'Baarle-Nassau', 'Baarn', 'Barendrecht', 'Barneveld', 'Beek (L.)',
    'Beekdaelen', 'Beesel', 'Berg en Dal', 'Bergeijk', 'Bergen (L.)', 'Bergen (NH.)', 'Bergen op Zoom', 'Berkelland',
    'Bernheze', 'Best', 'Beuningen', 'Beverwijk', 'De Bilt', 'Bladel', 'Blaricum', 'Bloemendaal',
    'Bodegraven-Reeuwijk', 'Boekel', 'Borger-Odoorn', 'Borne', 'Borsele', 'Boxtel', 'Breda', 'Bronckhorst', 'Brummen',
    'Brunssum', 'Bunnik', 'Bunschoten', 'Buren', 'Capelle aan den IJssel', 'Castricum', 'Coevorden', 'Cranendonck',
    'Culemborg', 'Dalfsen', 'Dantumadiel', 'Delft', 'Deurne', 'Deventer', 'Diemen', 'Dijk en Waard', 'Dinkelland',
    'Doesburg', 'Doetinchem', 'Dongen', 'Dordrecht', 'Drechterland', 'Drimmelen', 'Dronten', 'Druten', 'Duiven',
    'Echt-Susteren', 'Edam-Volendam', 'Ede', 'Eemnes', 'Eemsdelta', 'Eersel', 'Eijsden-Margraten', 'Eindhoven',
    'Elburg', 'Emmen', 'Enkhuizen', 'Enschede', 'Epe', 'Ermelo', 'Etten-Leur', 'De Fryske Marren', 'Geertruidenberg',
    'Geldrop-Mierlo', 'Gemert-Bakel', 'Gennep', 'Gilze en Rijen', 'Goeree-Overflakkee', 'Goes', 'Goirle',
    'Gooise Meren', 'Gorinchem', 'Gouda', "'s-Gravenhage (gemeente)", 'Groningen (gemeente)', 'Gulpen-Wittem',
    'Haaksbergen', 'Haarlem', 'Haarlemmermeer', 'Halderberge', 'Hardenberg', 'Harderwijk', 'Hardinxveld-Giessendam',
    'Harlingen', 'Hattem', 'Heemskerk', 'Heemstede', 'Heerde', 'Heerenveen', 'Heerlen', 'Heeze-Leende', 'Heiloo',
    'Den Helder', 'Hellendoorn', 'Helmond', 'Hendrik-Ido-Ambacht', 'Hengelo (O.)', "'s-Hertogenbosch", 'Heumen',
    'Heusden', 'Hillegom', 'Hilvarenbeek', 'Hilversum', 'Hoeksche Waard', 'Hof van Twente', 'Het Hogeland',
    'Hollands Kroon', 'Hoogeveen', 'Hoorn', 'Horst aan de Maas', 'Houten', 'Huizen', 'Hulst', 'IJsselstein',
    'Kaag en Braassem', 'Kampen', 'Kapelle', 'Katwijk', 'Kerkrade', 'Koggenland', 'Krimpen aan den IJssel',
    'Krimpenerwaard', 'Laarbeek', 'Land van Cuijk', 'Landgraaf', 'Landsmeer', 'Lansingerland', 'Laren (NH.)',
    'Leeuwarden', 'Leiden', 'Leiderdorp', 'Leidschendam-Voorburg', 'Lelystad', 'Leudal', 'Leusden', 'Lingewaard',
    'Lisse', 'Lochem', 'Loon op Zand', 'Lopik', 'Losser', 'Maasdriel', 'Maasgouw', 'Maashorst', 'Maassluis',
    'Maastricht', 'Medemblik', 'Meerssen', 'Meierijstad', 'Meppel', 'Middelburg (Z.)', 'Midden-Delfland',
    'Midden-Drenthe', 'Midden-Groningen', 'Moerdijk', 'Molenlanden', 'Montferland', 'Montfoort', 'Mook en Middelaar',
    'Neder-Betuwe', 'Nederweert', 'Nieuwegein', 'Nieuwkoop', 'Nijkerk', 'Nijmegen', 'Nissewaard', 'Noardeast-Fryslân',
    'Noord-Beveland', 'Noordenveld', 'Noordoostpolder', 'Noordwijk', 'Nuenen, Gerwen en Nederwetten', 'Nunspeet',
    'Oegstgeest', 'Oirschot', 'Oisterwijk', 'Oldambt', 'Oldebroek', 'Oldenzaal', 'Olst-Wijhe', 'Ommen', 'Oost Gelre',
    'Oosterhout', 'Ooststellingwerf', 'Oostzaan', 'Opmeer', 'Opsterland', 'Oss', 'Oude IJsselstreek', 'Ouder-Amstel',
    'Oudewater', 'Overbetuwe', 'Papendrecht', 'Peel en Maas', 'Pekela', 'Pijnacker-Nootdorp', 'Purmerend', 'Putten',
    'Raalte', 'Reimerswaal', 'Renkum', 'Renswoude', 'Reusel-De Mierden', 'Rheden', 'Rhenen', 'Ridderkerk',
    'Rijssen-Holten', 'Rijswijk (ZH.)', 'Roerdalen', 'Roermond', 'De Ronde Venen', 'Roosendaal', 'Rotterdam',
    'Rozendaal', 'Rucphen', 'Schagen', 'Scherpenzeel', 'Schiedam', 'Schiermonnikoog', 'Schouwen-Duiveland',
    'Simpelveld', 'Sint-Michielsgestel', 'Sittard-Geleen', 'Sliedrecht', 'Sluis', 'Smallingerland', 'Soest', 'Someren',
    'Son en Breugel', 'Stadskanaal', 'Staphorst', 'Stede Broec', 'Steenbergen', 'Steenwijkerland', 'Stein (L.)',
    'Stichtse Vecht', 'Súdwest-Fryslân', 'Terneuzen', 'Terschelling', 'Texel', 'Teylingen', 'Tholen', 'Tiel',
    'Tilburg', 'Tubbergen', 'Twenterand', 'Tynaarlo', 'Tytsjerksteradiel', 'Uitgeest', 'Uithoorn', 'Urk',
    'Utrecht (gemeente)', 'Utrechtse Heuvelrug', 'Vaals', 'Valkenburg aan de Geul', 'Valkenswaard', 'Veendam',
    'Veenendaal', 'Veere', 'Veldhoven', 'Velsen', 'Venlo', 'Venray', 'Vijfheerenlanden', 'Vlaardingen', 'Vlieland',
    'Vlissingen', 'Voerendaal', 'Voorne aan Zee', 'Voorschoten', 'Voorst', 'Vught', 'Waadhoeke', 'Waalre', 'Waalwijk',
    'Waddinxveen', 'Wageningen', 'Wassenaar', 'Waterland', 'Weert', 'West Betuwe', 'West Maas en Waal',
    'Westerkwartier', 'Westerveld', 'Westervoort', 'Westerwolde', 'Westland', 'Weststellingwerf', 'Wierden', 'Wijchen',
    'Wijdemeren', 'Wijk bij Duurstede', 'Winterswijk', 'Woensdrecht', 'Woerden', 'De Wolden', 'Wormerland',
    'Woudenberg', 'Zaanstad', 'Zaltbommel', 'Zandvoort', 'Zeewolde', 'Zeist', 'Zevenaar', 'Zoetermeer', 'Zoeterwoude',
    'Zuidplas', 'Zundert', 'Zutphen', 'Zwartewaterland', 'Zwijndrecht', 'Zwolle'
  ];

  // Other names under which a payee shows up in bank rows: [entry name, alias, ...].
  const ALIASES = [
    ['Eneco', 'Eneco Services', 'Eneco Services B.V.', 'Eneco Consumenten B.V.'],
    ['Vattenfall', 'Vattenfall Sales Nederland B.V.', 'Nuon'],
    ['Essent', 'Essent Retail Energie B.V.', 'Essent Retail Energie'],
    ['Energiedirect', 'Energiedirect.nl'],
    ['Oxxio', 'Oxxio Nederland B.V.'],
    ['Vandebron', 'Vandebron Energie B.V.'],
    ['Tibber', 'Tibber Nederland'],
    ['ENGIE', 'ENGIE Nederland Retail B.V.', 'Electrabel'],
    ['Vrijopnaam', 'Vrijopnaam Energie'],
    ['Mega', 'Mega Energie'],
    ['Scholt Energy', 'Scholt Energy Control'],
    ['Dunea', 'Dunea Duin & Water'],
    ['Evides', 'Evides Waterbedrijf'],
    ['PWN', 'PWN Waterleidingbedrijf Noord-Holland', 'PWN Drinkwater'],
    ['Waternet', 'Stichting Waternet'],
    ['WML', 'Waterleiding Maatschappij Limburg', 'WML Drinkwater'],
    ['Enexis Netbeheer', 'Enexis'],
    ['Liander', 'Alliander'],
    ['Stedin', 'Stedin Netbeheer'],
    ['Coteq Netbeheer', 'Coteq'],
    ['RENDO Netwerken', 'RENDO'],
    ['Westland Infra', 'Westland Infra Netbeheer'],
    ['Ziggo', 'Ziggo B.V.', 'Ziggo Services', 'Ziggo Services B.V.'],
    ['KPN', 'Koninklijke KPN N.V.'],
    ['Odido', 'Odido Netherlands', 'Odido Netherlands B.V.', 'T-Mobile Netherlands B.V.'],
    ['Odido Thuis', 'T-Mobile Thuis'],
    ['DELTA', 'DELTA Fiber', 'DELTA Fiber Nederland', 'DELTA Fiber Nederland B.V.'],
    ['Solcon', 'Solcon Internetdiensten'],
    ['Youfone', 'Youfone Nederland B.V.'],
    ['Starlink', 'Starlink Internet Services'],
    ['Vodafone', 'Vodafone Libertel B.V.'],
    ['Lebara', 'Lebara Mobile', 'Lebara Nederland'],
    ['Lyca Mobile', 'Lycamobile', 'Lycamobile Netherlands'],
    ['Ben', 'Ben Nederland B.V.'],
    ['50+ Mobiel', '50plusmobiel'],
    ['Simpel', 'Simpel.nl'],
    ['KPN Mobiel', 'KPN Mobile'],
    ['CZ', 'CZ Zorgverzekeringen', 'CZ groep'],
    ['VGZ', 'Coöperatie VGZ U.A.', 'VGZ Zorgverzekeraar N.V.'],
    ['Menzis', 'Menzis Zorgverzekeraar N.V.'],
    ['Zilveren Kruis', 'Zilveren Kruis Zorgverzekeringen N.V.', 'Zilveren Kruis Achmea'],
    ['DSW', 'DSW Zorgverzekeraar'],
    ['ONVZ', 'ONVZ Ziektekostenverzekeraar', 'ONVZ Zorgverzekeraar N.V.'],
    ['Zorg en Zekerheid', 'Zorg & Zekerheid'],
    ['a.s.r. Zorg', 'ASR Zorg', 'ASR Basis Ziektekostenverzekeringen N.V.'],
    ['De Friesland', 'De Friesland Zorgverzekeraar'],
    ['Salland', 'Salland Zorgverzekeringen'],
    ['Stad Holland', 'Stad Holland Zorgverzekeraar'],
    ['IZA', 'IZA Zorgverzekeraar'],
    ['IZZ', 'IZZ Zorgverzekeraar', 'Stichting IZZ'],
    ['Interpolis Zorg', 'Interpolis Zorgverzekeringen'],
    ['FBTO Zorg', 'FBTO Zorgverzekeringen'],
    ['OHRA Zorg', 'OHRA Zorgverzekeringen N.V.'],
    ['ZieZo', 'ZieZo Zorgverzekering'],
    ['Nationale-Nederlanden Zorg', 'NN Zorg'],
    ['Centraal Beheer', 'Centraal Beheer Achmea'],
    ['Nationale-Nederlanden', 'Nationale-Nederlanden Schadeverzekering Maatschappij N.V.', 'NN Schadeverzekering'],
    ['a.s.r.', 'ASR Nederland', 'ASR Schadeverzekering N.V.'],
    ['Aegon', 'Aegon Schadeverzekering N.V.', 'Aegon Levensverzekering N.V.'],
    ['Interpolis', 'Interpolis Schadeverzekeringen'],
    ['Achmea', 'Achmea Schadeverzekeringen N.V.'],
    ['InShared', 'InShared Nederland B.V.'],
    ['Univé', 'Univé Schade', 'Coöperatie Univé U.A.'],
    ['Reaal', 'Reaal Schadeverzekeringen N.V.'],
    ['De Goudse', 'De Goudse Schadeverzekeringen N.V.', 'Goudse Verzekeringen'],
    ['Klaverblad', 'Klaverblad Verzekeringen'],
    ['Europeesche Verzekeringen', 'Europeesche Verzekering Maatschappij N.V.'],
    ['Promovendum', 'Promovendum Verzekeringen'],
    ['Nh1816 Verzekeringen', 'Noordhollandsche van 1816'],
    ['ZLM', 'ZLM Verzekeringen'],
    ['TAF', 'TAF Verzekeringen'],
    ['OHRA', 'OHRA Schadeverzekeringen N.V.'],
    ['Turien & Co.', 'Turien & Co. Assuradeuren', 'Turien en Co'],
    ['NS', 'NS Reizigers', 'Nederlandse Spoorwegen', 'NS Reizigers B.V.'],
    ['Arriva', 'Arriva Nederland', 'Arriva Personenvervoer Nederland B.V.'],
    ['GVB', 'GVB Amsterdam', 'Gemeentelijk Vervoerbedrijf'],
    ['HTM', 'HTM Personenvervoer'],
    ['RET', 'RET Rotterdam'],
    ['Transdev', 'Transdev Nederland', 'Connexxion'],
    ['Q-Park', 'QPark'],
    ['Shell', 'Shell Nederland Verkoopmaatschappij B.V.'],
    ['Esso', 'Esso Nederland B.V.'],
    ['BP', 'BP Europa SE', 'BP Nederland'],
    ['LeasePlan', 'LeasePlan Nederland N.V.'],
    ['Ayvens', 'ALD Automotive', 'Ayvens Nederland'],
    ['Yellowbrick', 'Yellowbrick Mobility'],
    ['EasyPark', 'EasyPark Nederland'],
    ['Parkmobile', 'Parkmobile Nederland B.V.'],
    ['Felyx', 'Felyx Sharing B.V.'],
    ['OVpay', 'OVpay Translink', 'Translink'],
    ['ANWB', 'Koninklijke Nederlandse Toeristenbond ANWB'],
    ['DATS 24', 'DATS24'],
    ['Belastingdienst', 'Belastingdienst Centrale Administratieve Processen', 'Belastingdienst Centrale Administratie'],
    ['Centraal Administratie Kantoor (CAK)', 'Centraal Administratie Kantoor', 'CAK'],
    ['CJIB', 'Centraal Justitieel Incassobureau'],
    ['Gemeente Den Haag', "Gemeente 's-Gravenhage"],
    ['RDW', 'Rijksdienst voor het Wegverkeer', 'Dienst Wegverkeer'],
    ['Douane', 'Douane Nederland'],
    ['BsGW', 'Belastingsamenwerking Gemeenten en Waterschappen'],
    ['BghU', 'Belastingsamenwerking gemeenten en hoogheemraadschap Utrecht'],
    ['GBLT', 'Gemeenschappelijk Belastingkantoor Lococensus-Tricijn'],
    ['SVHW', 'Samenwerkingsverband Vastgoedinformatie Heffing en Waardebepaling'],
    ['Regionale Belasting Groep', 'RBG'],
    ['Noordelijk Belastingkantoor', 'NBK'],
    ['Dienst Toeslagen', 'Belastingdienst Toeslagen'],
    ['Tribuut', 'Tribuut Belastingsamenwerking'],
    ['Waterschap Aa en Maas', 'Waterschap Aa & Maas'],
    ['Hoogheemraadschap Hollands Noorderkwartier', 'HHNK'],
    ['Hoogheemraadschap van Delfland', 'HH Delfland'],
    ['Hoogheemraadschap De Stichtse Rijnlanden', 'HDSR'],
    ['Hoogheemraadschap van Schieland en de Krimpenerwaard', 'HHSK'],
    ['Waterschap Drents Overijsselse Delta', 'WDODelta'],
    ['Waterschap Amstel, Gooi en Vecht', 'AGV'],
    ['Waterschap Hollandse Delta', 'WSHD'],
    ['Belastingsamenwerking Oost-Brabant', 'BSOB'],
    ['Belastingsamenwerking Gouwe-Rijnland', 'BSGR'],
    ['Belastingsamenwerking West-Brabant', 'BWB'],
    ['Netflix', 'Netflix International B.V.'],
    ['Spotify', 'Spotify Technology'],
    ['Disney+', 'Disney Plus', 'The Walt Disney Company (Benelux) B.V.'],
    ['Videoland', 'RTL Nederland Interactief'],
    ['Amazon Prime', 'Amazon Prime Video', 'Prime Video'],
    ['iCloud+', 'iCloud', 'Apple iCloud'],
    ['Microsoft 365', 'Microsoft Office 365', 'Office 365'],
    ['YouTube Premium', 'YouTube'],
    ['HBO Max', 'HBOMax'],
    ['Canal+', 'Canal Plus'],
    ['NPO Plus', 'NPO Start Plus'],
    ['PlayStation Plus', 'PlayStation Network', 'Sony Interactive Entertainment'],
    ['Xbox Game Pass', 'Xbox', 'Microsoft Xbox'],
    ['Nintendo Switch Online', 'Nintendo'],
    ['ChatGPT', 'OpenAI'],
    ['Adobe', 'Adobe Systems Software Ireland Ltd'],
    ['SkyShowtime', 'SkyShowtime Netherlands'],
    ['Viaplay', 'Viaplay Group'],
    ['De Telegraaf', 'Telegraaf Media Nederland'],
    ['de Volkskrant', 'Volkskrant'],
    ['Basic-Fit', 'Basic Fit'],
    ['Anytime Fitness', 'Anytime Fitness Nederland'],
    ['Museumkaart', 'Museumvereniging', 'Stichting Museumkaart'],
    ['Postcode Loterij', 'Nationale Postcode Loterij'],
    ['Nederlandse Loterij', 'Staatsloterij'],
    ['DUO', 'Dienst Uitvoering Onderwijs'],
    ['Partou', 'Partou Kinderopvang'],
    ['Humankind', 'Humankind Kinderopvang'],
    ['KION', 'KION Kinderopvang'],
    ['LOI', 'Leidse Onderwijsinstellingen', 'LOI Hogeschool'],
    ['NCOI', 'NCOI Opleidingen', 'NCOI Education'],
    ['ABN AMRO', 'ABN AMRO Bank N.V.'],
    ['ING', 'ING Bank N.V.'],
    ['Rabobank', 'Coöperatieve Rabobank U.A.', 'Rabobank Nederland'],
    ['SNS', 'SNS Bank'],
    ['Knab', 'Aegon Bank N.V.'],
    ['Revolut', 'Revolut Bank UAB'],
    ['N26', 'N26 Bank'],
    ['Volksbank', 'de Volksbank N.V.'],
    ['Wise', 'Wise Europe SA', 'TransferWise'],
    ['Klarna', 'Klarna Bank AB'],
    ['in3', 'Capayable'],
    ['Santander', 'Santander Consumer Finance'],
    ['FLOA', 'FLOA Bank'],
    ['Intrum', 'Intrum Nederland', 'Lindorff'],
    ['Trust Krediet Beheer', 'Trust Krediet Beheer B.V.', 'TKB'],
    ['Cannock', 'Cannock Chase', 'Cannock Chase Incasso'],
    ['Flanderijn', 'Flanderijn Incasso', 'Flanderijn & Van Eeuwijk'],
    ['GGN', 'GGN Mastering Credit', 'Gerechtsdeurwaarders Groep Nederland'],
    ['Groot & Evers', 'Groot en Evers', 'Groot & Evers Gerechtsdeurwaarders'],
    ['Nijstad & Toonen', 'Nijstad en Toonen'],
    ['Zuyd Groep', 'Zuyd Gerechtsdeurwaarders'],
    ['BvCM Collections', 'BvCM', 'Bureau voor Credit Management'],
    ['Ultimoo Incasso', 'Ultimoo'],
    ['coeo Incasso', 'coeo', 'coeo Inkasso'],
    ['LAVG', 'LAVG Gerechtsdeurwaarders'],
    ['CMIB Incassobureau', 'CMIB'],
    ['Credifin Nederland', 'Credifin'],
    ['Creditreform Nederland', 'Creditreform'],
    ['PayPal', 'PayPal Europe', 'PayPal (Europe) S.a r.l. et Cie, S.C.A.'],
    ['Mollie', 'Stichting Mollie Payments'],
    ['Buckaroo', 'Stichting Derdengelden Buckaroo'],
    ['Stripe', 'Stripe Technology Europe'],
    ['Worldline', 'Equens'],
    ['CM.com', 'CM Payments'],
    ['Kamer van Koophandel', 'KvK'],
    ['Exact', 'Exact Online'],
    ['Mijndomein', 'Mijndomein.nl'],
    ['OVHcloud', 'OVH'],
    ['Shopify', 'Shopify International Limited'],
    ['Hetzner', 'Hetzner Online'],
    ['AWS', 'Amazon Web Services'],
    ['Google Workspace', 'G Suite'],
    ['SnelStart', 'SnelStart Software B.V.'],
    ['Odido Business', 'T-Mobile Business'],
    ['e-Boekhouden.nl', 'e-Boekhouden'],
    ['BrabantWonen', 'Stichting Brabantwonen'],
    ['Patrimonium Groningen', 'Patrimonium'],
    ['Portaal', 'Stichting Portaal'],
    ['De Alliantie', 'Stichting De Alliantie'],
    ['Eigen Haard', 'Stichting Eigen Haard'],
    ['Woonstad Rotterdam', 'Stichting Woonstad Rotterdam'],
    ['Ymere', 'Stichting Ymere'],
    ['Woningstichting Servatius', 'Servatius', 'Stichting Servatius'],
    ['Openbaar Belang', 'Stichting Openbaar Belang'],
    ['deltaWonen', 'Stichting deltaWonen'],
    ['De Bouwvereniging', 'Stichting De Bouwvereniging'],
    ['Domesta', 'Stichting Domesta'],
    ['Woningbouw Achtkarspelen', 'Stichting Woningbouw Achtkarspelen'],
    ['Woningstichting Van Alckmaer voor Wonen', 'Van Alckmaer voor Wonen', 'Stichting Van Alckmaer voor Wonen'],
    ['Volkshuisvesting Arnhem', 'Stichting Volkshuisvesting Arnhem'],
    ['Wold en Waard', 'Stichting Wold en Waard'],
    ['Wonen Zuid', 'Stichting Wonen Zuid'],
    ['Krijtland Wonen', 'Stichting Krijtland Wonen'],
    ["L'Escaut Woonservice", "Stichting L'Escaut Woonservice"],
    ['Woningstichting SWZ', 'SWZ', 'Stichting SWZ'],
    ['LEKSTEDEwonen', 'Stichting LEKSTEDEwonen'],
    ["Woonstichting 'thuis", 'thuis'],
    ['Woonstichting Stek', 'Stek', 'Stichting Stek'],
    ['Woningstichting Weststellingwerf', 'Stichting Woningstichting Weststellingwerf'],
    ['R.K. Woningstichting Ons Huis', 'Ons Huis'],
    ['Mijande Wonen', 'Stichting Mijande Wonen'],
    ['Wormerwonen', 'Stichting Wormerwonen'],
    ['Weller Wonen', 'Stichting Weller Wonen'],
    ['Elan Wonen', 'Stichting Elan Wonen'],
    ['Mozaïek Wonen', 'Stichting Mozaïek Wonen'],
    ['Woonwaarts', 'Stichting Woonwaarts'],
    ['Woningstichting Vanhier Wonen', 'Vanhier Wonen', 'Stichting Vanhier Wonen'],
    ['Antares Woonservice', 'Stichting Antares Woonservice'],
    ['Woonstichting Patrimonium', 'Patrimonium'],
    ['Woonstichting Volksbelang Helmond', 'Volksbelang Helmond', 'Stichting Volksbelang Helmond'],
    ['Woningstichting Heteren', 'Stichting Woningstichting Heteren'],
    ['ZOwonen', 'Stichting ZOwonen'],
    ['Wassenaarsche Bouwstichting', 'Stichting Wassenaarsche Bouwstichting'],
    ['Woonwenz', 'Stichting Woonwenz'],
    ['Zaandams Volkshuisvesting (ZVH)', 'Stichting Zaandams Volkshuisvesting', 'ZVH'],
    ["Woningbouwvereniging 'Bolnes'", "Stichting Woningbouwvereniging 'Bolnes'"],
    ['Woningbouwvereniging De Sleutels', 'De Sleutels', 'Stichting De Sleutels'],
    ['Woonstichting Langedijk', 'Stichting Woonstichting Langedijk'],
    ['WYwonen', 'Stichting WYwonen'],
    ['Woonstichting Triada', 'Triada'],
    ['Woonstichting Vryleve', 'Vryleve'],
    ['Bouwvereniging Huis en Hof', 'Huis en Hof'],
    ['KleurrijkWonen', 'Stichting KleurrijkWonen'],
    ['Viverion', 'Stichting Viverion'],
    ['WoonWest', 'Stichting WoonWest'],
    ["Almelose Woningstichting 'Beter Wonen'", 'Beter Wonen'],
    ['Woonconcept', 'Stichting Woonconcept'],
    ['Woningstichting Wierden en Borgen', 'Wierden en Borgen'],
    ['UWOON', 'Stichting UWOON'],
    ['Woningstichting Samenwerking Vlaardingen', 'Samenwerking Vlaardingen'],
    ['Woningbouwvereniging Arnemuiden', 'Stichting Woningbouwvereniging Arnemuiden'],
    ['Christelijke Woningstichting Patrimonium', 'Patrimonium'],
    ['Dudok Wonen', 'Stichting Dudok Wonen'],
    ['De Huismeesters', 'Stichting De Huismeesters'],
    ['Woningstichting Naarden', 'Stichting Woningstichting Naarden'],
    ['ARCADE mensen en wonen', 'STICHTING ARCADE mensen en wonen'],
    ['Clavis', 'Stichting Clavis'],
    ['Woningstichting Huis en Hof', 'Huis en Hof'],
    ['Woningstichting Haag Wonen', 'Haag Wonen'],
    ['Rhiant', 'Stichting Rhiant'],
    ['Woningstichting De Goede Woning', 'De Goede Woning'],
    ['TBV', 'Stichting TBV'],
    ['Oost West Wonen', 'Stichting Oost West Wonen'],
    ['Velison Wonen', 'Stichting Velison Wonen'],
    ['Trudo', 'Stichting Trudo'],
    ['QuaWonen', 'Stichting QuaWonen'],
    ['Woonforte', 'Stichting Woonforte'],
    ['Eelder Woningbouw', 'Stichting Eelder Woningbouw'],
    ['Woonpunt', 'Stichting Woonpunt'],
    ['Actium', 'Stichting Actium'],
    ['Woonstichting Hulst', 'Stichting Woonstichting Hulst'],
    ['Fien Wonen', 'Stichting Fien Wonen'],
    ['Woningstichting Kennemer Wonen', 'Kennemer Wonen'],
    ['Rondom Wonen', 'Stichting Rondom Wonen'],
    ['Woningbouwvereniging Poortugaal', 'Stichting Woningbouwvereniging Poortugaal'],
    ['Brederode Wonen', 'Stichting Brederode Wonen'],
    ['Woningstichting Meerssen', 'Stichting Woningstichting Meerssen'],
    ['Pré Wonen', 'Stichting Pré Wonen'],
    ['Destion', 'Stichting Destion'],
    ['Woonmeij', 'Stichting Woonmeij'],
    ['Woonstichting VechtHorst', 'VechtHorst'],
    ['Woonborg', 'Stichting Woonborg'],
    ['WoonInvest', 'Stichting WoonInvest'],
    ['Woningstichting Sint Antonius van Padua', 'Sint Antonius van Padua'],
    ['Woningstichting Ons Doel', 'Ons Doel'],
    ['Woningstichting Goud Wonen', 'Goud Wonen'],
    ['Wooncompas', 'Stichting Wooncompas'],
    ['Woningbouwvereniging Rosehaghe', 'Rosehaghe'],
    ['Woningstichting Rentree', 'Rentree'],
    ['HW Wonen', 'Stichting HW Wonen'],
    ['Woningstichting Veenvesters', 'Veenvesters'],
    ['Woonstichting Groninger Huis', 'Groninger Huis'],
    ['Woningbouwvereniging Oostzaanse Volkshuisvesting', 'Oostzaanse Volkshuisvesting'],
    ['Woningstichting Habeko Wonen', 'Habeko Wonen'],
    ['Wonen Delden', 'Stichting Wonen Delden'],
    ['Cazas Wonen', 'Stichting Cazas Wonen'],
    ['Woningstichting Veluwonen', 'Veluwonen'],
    ['Woningstichting Anna Paulowna', 'Stichting Woningstichting Anna Paulowna'],
    ["Woningbouwvereniging 'Heerjansdam'", "Stichting Woningbouwvereniging 'Heerjansdam'"],
    ['ProWonen', 'Stichting ProWonen'],
    ['Jutphaas Wonen', 'Stichting Jutphaas Wonen'],
    ['Vincio Wonen', 'Stichting Vincio Wonen'],
    ["'Beter Wonen'", "Stichting 'Beter Wonen'"],
    ['Tablis Wonen', 'Stichting Tablis Wonen'],
    ['De Woonschakel Westfriesland', 'Stichting De Woonschakel Westfriesland'],
    ['Woningstichting Het Grootslag', 'Het Grootslag'],
    ['Area', 'Stichting Area'],
    ['Wonion', 'Stichting Wonion'],
    ['Woningstichting Sint Joseph Almelo', 'Sint Joseph Almelo'],
    ['Woningstichting Woningbelang', 'Woningbelang'],
    ['Bazalt Wonen', 'Stichting Bazalt Wonen'],
    ['Omthuis', 'Stichting Omthuis'],
    ['Woningbouwvereniging Samenwerking Slikkerveer', 'Samenwerking Slikkerveer'],
    ['Woongoed Middelburg', 'Stichting Woongoed Middelburg'],
    ['Casade', 'Stichting Casade'],
    ['Woningstichting Wageningen', 'Stichting Woningstichting Wageningen'],
    ['Woonstichting Zaam Wonen', 'Zaam Wonen'],
    ['Woningstichting Helpt Elkander', 'Helpt Elkander'],
    ['Laurentius', 'Stichting Laurentius'],
    ['Sité Woondiensten', 'Stichting Sité Woondiensten'],
    ['Woningstichting Maasvallei Maastricht', 'Maasvallei Maastricht'],
    ['Welbions', 'Stichting Welbions'],
    ['Wonen Midden-Delfland', 'Stichting Wonen Midden-Delfland'],
    ['Rijswijk Wonen', 'Stichting Rijswijk Wonen'],
    ['Baston Wonen Stichting', 'Baston Wonen'],
    ["Woningbouwvereniging 'St. Willibrordus'", 'St. Willibrordus'],
    ['Woonwaard Noord-Kennemerland', 'Stichting Woonwaard Noord-Kennemerland'],
    ['3B Wonen', 'Stichting 3B Wonen'],
    ['Woningbouwvereniging Bergopwaarts', 'Bergopwaarts'],
    ['Woonstichting JOOST', 'JOOST'],
    ['Woningstichting Maarn', 'Stichting Woningstichting Maarn'],
    ['Woningstichting Den Helder', 'Stichting Woningstichting Den Helder'],
    ['Woonservice IJsselland', 'Stichting Woonservice IJsselland'],
    ['Reggewoon', 'Stichting Reggewoon'],
    ['Woonbedrijf ieder1', 'Stichting Woonbedrijf ieder1'],
    ['Dunavie', 'Stichting Dunavie'],
    ["Woningbouwvereniging 'Beter Wonen'", 'Beter Wonen'],
    ['"De Goede Woning"', 'Stichting De Goede Woning'],
    ['Woonbedrijf SWS.Hhvl', 'Stichting Woonbedrijf SWS.Hhvl'],
    ['Woonstichting Charlotte van Beuningen', 'Charlotte van Beuningen'],
    ['Talis', 'Stichting Talis'],
    ['Woningstichting SallandWonen', 'SallandWonen'],
    ['Rijnhart Wonen', 'Stichting Rijnhart Wonen'],
    ['Woningbeheer De Vooruitgang', 'De Vooruitgang'],
    ['Poort6', 'Stichting Poort6'],
    ["Woningbouwstichting 'Beter Wonen' Ammerstol", "Beter Wonen' Ammerstol"],
    ['Woontij', 'Stichting Woontij'],
    ['Woongoed Zeeuws-Vlaanderen', 'Stichting Woongoed Zeeuws-Vlaanderen'],
    ['Groen Wonen Vlist', 'Stichting Groen Wonen Vlist'],
    ["Woningstichting 'Wuta' (Wacht uw tijd af)", 'Wuta', 'Wacht uw tijd af'],
    ['Zeeuwland', 'Stichting Zeeuwland'],
    ['Woningstichting Vecht en Omstreken', 'Vecht en Omstreken'],
    ['Lek en Waard Wonen', 'Stichting Lek en Waard Wonen'],
    ['Wonen Wittem', 'Stichting Wonen Wittem'],
    ['Woningstichting Berg en Terblijt', 'Stichting Woningstichting Berg en Terblijt'],
    ['Woningbouwvereniging Hoek van Holland', 'Stichting Woningbouwvereniging Hoek van Holland'],
    ['Woonpartners', 'Stichting Woonpartners'],
    ['HABION', 'Stichting HABION'],
    ['Oosterpoort Wonen', 'Stichting Oosterpoort Wonen'],
    ['Woningstichting Tubbergen', 'Stichting Woningstichting Tubbergen'],
    ['de Woonmensen', 'Stichting de Woonmensen'],
    ['Ons Huis, Woningstichting', 'Ons Huis', 'Stichting Ons Huis'],
    ['Woningstichting Nijkerk', 'Stichting Woningstichting Nijkerk'],
    ['Woonstichting Land van Altena', 'Land van Altena'],
    ['Christelijke Woningstichting De Goede Woning', 'De Goede Woning'],
    ['Christelijke Woonstichting Patrimonium', 'Patrimonium'],
    ['Woongroen', 'Stichting Woongroen'],
    ['Woondiensten Enkhuizen', 'Stichting Woondiensten Enkhuizen'],
    ["'Goed Wonen Gemert'", "Stichting 'Goed Wonen Gemert'"],
    ['Wetland Wonen Groep', 'Stichting Wetland Wonen Groep'],
    ["Woningbouwstichting 'Reeuwijk'", "Stichting Woningbouwstichting 'Reeuwijk'"],
    ['Woonveste', 'Stichting Woonveste'],
    ['woCom', 'Stichting woCom'],
    ['Woningstichting Vechtdal Wonen', 'Vechtdal Wonen'],
    ['Thuisvester', 'Stichting Thuisvester'],
    ['WSG', 'Stichting WSG'],
    ['Leystromen', 'Stichting Leystromen'],
    ['Acantus', 'Stichting Acantus'],
    ['Woningstichting de Zaligheden', 'de Zaligheden'],
    ['Woningstichting Woonvizier', 'Woonvizier'],
    ['Mercatus', 'Stichting Mercatus'],
    ['PeelrandWonen', 'Stichting PeelrandWonen'],
    ['Plavei', 'Stichting Plavei'],
    ['Woonstichting De Kernen', 'De Kernen'],
    ['Woningstichting Maasdriel', 'Stichting Woningstichting Maasdriel'],
    ['NabijWonen', 'Stichting NabijWonen'],
    ['Woningvereniging Woonik', 'Woonik'],
    ['Nester', 'Stichting Nester'],
    ['Woningstichting De Woonplaats', 'De Woonplaats'],
    ['Woningstichting Compaen', 'Compaen'],
    ['Woningstichting Woensdrecht', 'Stichting Woningstichting Woensdrecht'],
    ['WOONstichting Gendt', 'Stichting WOONstichting Gendt'],
    ['Oost Flevoland Woondiensten', 'Stichting Oost Flevoland Woondiensten'],
    ['Wonen Vierlingsbeek', 'Stichting Wonen Vierlingsbeek'],
    ['Woningstichting Putten', 'Stichting Woningstichting Putten'],
    ['Woningcorporatie Het Gooi en Omstreken', 'Het Gooi en Omstreken'],
    ['Woonservice Drenthe', 'Stichting Woonservice Drenthe'],
    ['Thius', 'Stichting Thius'],
    ['Woonstichting Centrada', 'Centrada'],
    ['Woningstichting GoedeStede', 'GoedeStede'],
    ['De Woningraat', 'Stichting De Woningraat'],
    ['Woonstichting Valburg', 'Stichting Woonstichting Valburg'],
    ['De Leeuw van Putten', 'Stichting De Leeuw van Putten'],
    ['Woningstichting De Volmacht', 'De Volmacht'],
    ['Beveland Wonen', 'Stichting Beveland Wonen'],
    ['Woonkwartier', 'Stichting Woonkwartier'],
    ['Studenten Huisvesting', 'Stichting Studenten Huisvesting'],
    ['WBO Wonen', 'Stichting WBO Wonen'],
    ['Woonkracht10', 'Stichting Woonkracht10'],
    ['Ouderenhuisvesting Rotterdam', 'Stichting Ouderenhuisvesting Rotterdam'],
    ['SSHN', 'Stichting SSHN'],
    ['Jongeren Huisvesting Twente', 'Stichting Jongeren Huisvesting Twente'],
    ['Idealis', 'Stichting Idealis'],
    ['Harmonisch Wonen', 'Stichting Harmonisch Wonen'],
    ['DUWO', 'Stichting DUWO'],
    ['Woonpalet Zeewolde', 'Stichting Woonpalet Zeewolde'],
    ['Woningbouwvereniging Gelderland', 'Gelderland'],
    ['Woonstede', 'Stichting Woonstede'],
    ['Woningstichting Ressort Wonen', 'Ressort Wonen'],
    ['Woonin', 'Stichting Woonin'],
    ['Humanitas Huisvesting', 'Stichting Humanitas Huisvesting'],
    ['MaasWonen', 'Stichting MaasWonen'],
    ['Rhenam Wonen', 'Stichting Rhenam Wonen'],
    ['Waterweg Wonen', 'Stichting Waterweg Wonen'],
    ['Woningbedrijf Velsen', 'Stichting Woningbedrijf Velsen'],
    ['Woningstichting Barneveld', 'Stichting Woningstichting Barneveld'],
    ['Woningstichting Nieuwkoop', 'Stichting Woningstichting Nieuwkoop'],
    ['Woondiensten Aarwoude', 'Stichting Woondiensten Aarwoude'],
    ['Woonplus Schiedam', 'Stichting Woonplus Schiedam'],
    ['Woonstichting De Zes Kernen', 'De Zes Kernen'],
    ['Woonstichting De Marken', 'De Marken'],
    ['Woonpartners Midden-Holland', 'Stichting Woonpartners Midden-Holland'],
    ['Hef Wonen', 'Stichting Hef Wonen'],
    ['Hof Wonen', 'Stichting Hof Wonen'],
    ['Stedelink', 'Stichting Stedelink']
  ];

  // Names that never identify a payee on their own, and names that do so only as the whole counterparty.
  const WEAK_NAMES = Object.freeze(['Apple', 'Exact', 'Just', 'Ben', 'Mega', 'DELTA', 'Portaal', 'Trouw', 'Wise', 'Alma',
    'AfterPay', 'Hypotheekverstrekker', 'Verhuurder', 'Woningcorporatie', 'Vereniging van Eigenaren', 'Sim Only',
    'Gemeentelijke belastingen', 'Waterschapsbelasting', 'Fitnessclub', 'Sportvereniging', 'Verenigingscontributie',
    'Kinderopvang', 'Opleidingsinstituut', 'Schoolbijdrage', 'Studiekosten', 'Fiber', 'Petit', 'Area', 'Clavis',
    'Openbaar Belang', 'De Goede Woning', 'Beter Wonen', 'Laurentius', 'Energiek', 'Clean Energy', 'Ventum', 'thuis',
    'De Bouwvereniging', 'Bouwvereniging', 'De Marken', 'Patrimonium', 'Ons Huis', 'Samenwerking', 'De Vooruitgang',
    'Woningbelang']);
  const EXACT_ONLY_NAMES = Object.freeze(['ABN AMRO', 'ANWB', 'BP', 'CAK', 'CJIB', 'CZ', 'DSW', 'DUO', 'ENGIE', 'ESPN',
    'FBTO', 'HBO', 'ING', 'IZA', 'IZZ', 'KION', 'KPN', 'LOI', 'N26', 'NCOI', 'NRC', 'NS', 'NTI', 'OHRA', 'ONVZ', 'PWN',
    'RDW', 'RET', 'SNS', 'TAF', 'VGZ', 'VvAA', 'WBG', 'WML', 'ZLM', 'BSOB', 'BSGR', 'BWB', 'GGP', 'TBV', 'WSG', 'DUWO',
    'UWOON', 'SSHN']);

  // NFKD without accents, lower case, other characters as single spaces; "b v" and "n v" joined so
  // that "B.V." and "BV" agree.
  function key(text) {
    const plain = String(text).normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toLowerCase()
      .replace(/[^a-z0-9]+/g, ' ').trim();
    if (!plain) return '';
    const words = plain.split(' ');
    const out = [];
    for (let i = 0; i < words.length; i += 1) {
      if ((words[i] === 'b' || words[i] === 'n') && words[i + 1] === 'v') {
        out.push(words[i] + 'v');
        i += 1;
      } else {
        out.push(words[i]);
      }
    }
    return out.join(' ');
  }

  // ---- building the catalogue --------------------------------------------------------------

  const names = new Map(CATEGORIES.map((category) => [category, OWN[category].slice()]));
  const extend = (category, list, rename) => {
    const target = names.get(category);
    const present = new Set(target.map(key));
    for (const raw of list) {
      const name = rename ? rename(raw) : raw;
      const k = key(name);
      if (present.has(k)) continue;
      present.add(k);
      target.push(name);
    }
  };
  names.get('Internet & televisie').push(...FIBRE);
  names.get('Belastingen').push(...TAX_BODIES);
  extend('Wonen', HOUSING_REGISTER);
  extend('Energie', ENERGY_SUPPLIERS);
  extend('Belastingen', MUNICIPALITIES, (m) => {
    const name = m.replace(/ \(gemeente\)$/, '');
    return 'Gemeente ' + (name === "'s-Gravenhage" ? 'Den Haag' : name);
  });

  const entries = [];
  const byName = new Map();
  for (const category of CATEGORIES) {
    for (const name of names.get(category)) {
      const entry = Object.freeze({ name, category });
      entries.push(entry);
      byName.set(name, entry);
    }
  }

  // key -> the distinct entries that carry it as name or alias
  const index = new Map();
  const indexUnder = (k, entry) => {
    if (!k) return;
    const bucket = index.get(k);
    if (!bucket) index.set(k, [entry]);
    else if (bucket.indexOf(entry) < 0) bucket.push(entry);
  };
  const aliasList = [];
  for (const entry of entries) indexUnder(key(entry.name), entry);
  for (const [name, ...aliases] of ALIASES) {
    const entry = byName.get(name);
    if (!entry) continue; // the tests check every owner; never break the page's scripts at load
    for (const alias of aliases) indexUnder(key(alias), entry);
    aliasList.push(Object.freeze({ name, aliases: Object.freeze(aliases.slice()) }));
  }

  const weakKeys = new Set(WEAK_NAMES.map(key));
  const exactKeys = new Set(EXACT_ONLY_NAMES.map(key));

  // Strong phrases, grouped by their first word so a text is scanned word by word.
  const phrasesByFirstWord = new Map();
  for (const [k, bucket] of index) {
    if (bucket.length !== 1 || k.length < 5 || weakKeys.has(k) || exactKeys.has(k)) continue;
    const first = k.split(' ', 1)[0];
    const phrase = { needle: ' ' + k + ' ', entry: bucket[0] };
    const list = phrasesByFirstWord.get(first);
    if (list) list.push(phrase);
    else phrasesByFirstWord.set(first, [phrase]);
  }

  // ---- lookup and matching ------------------------------------------------------------------

  function find(name) {
    if (typeof name !== 'string') return null;
    const bucket = index.get(key(name));
    return bucket && bucket.length === 1 ? bucket[0] : null;
  }

  // The distinct entries whose strong phrases stand in the text as whole words; a hit that lies
  // inside a wider hit does not count, so "Odido Thuis" wins over "Odido".
  function entriesIn(text) {
    const k = typeof text === 'string' ? key(text) : '';
    if (!k) return [];
    const spaced = ' ' + k + ' ';
    const hits = [];
    const resumeAt = new Map();
    let at = 0;
    for (const word of k.split(' ')) {
      const list = phrasesByFirstWord.get(word);
      if (list) {
        for (const phrase of list) {
          if (!spaced.startsWith(phrase.needle, at)) continue;
          const from = resumeAt.get(phrase);
          if (from !== undefined && at < from) continue;
          const end = at + phrase.needle.length;
          resumeAt.set(phrase, end - 1);
          hits.push({ start: at, end, entry: phrase.entry });
        }
      }
      at += word.length + 1;
    }
    const found = [];
    for (const hit of hits) {
      const covered = hits.some((other) => other !== hit && other.start <= hit.start && hit.end <= other.end &&
        other.end - other.start > hit.end - hit.start);
      if (!covered && found.indexOf(hit.entry) < 0) found.push(hit.entry);
    }
    return found;
  }

  // "X via Y": a debt collector that is paid through a payment service.
  function collectorVia(counterparty) {
    const pattern = / via /gi;
    let m;
    while ((m = pattern.exec(counterparty)) !== null) {
      const collector = find(counterparty.slice(0, m.index));
      const service = find(counterparty.slice(m.index + m[0].length));
      if (collector && collector.category === COLLECTION && service && service.category === PAYMENT_SERVICE) return collector;
      pattern.lastIndex = m.index + 1;
    }
    return null;
  }

  const isCollector = (entry) => entry.category === COLLECTION;
  const notPaymentService = (entry) => entry.category !== PAYMENT_SERVICE;

  function matchTransaction(counterparty, description) {
    const party = typeof counterparty === 'string' ? counterparty : '';
    const text = typeof description === 'string' ? description : '';
    const partyKey = key(party);
    let direct = partyKey && !weakKeys.has(partyKey) ? find(party) : null;
    if (!direct) direct = collectorVia(party);
    const partyEntries = direct ? [direct] : entriesIn(party);
    // Collection is recognised only from an explicit counterparty.
    if (!direct && partyEntries.some(isCollector)) return null;
    const partyPayees = partyEntries.filter(notPaymentService);
    if (partyPayees.length === 1) return partyPayees[0];
    if (partyPayees.length > 1) return null;
    const textEntries = entriesIn(text);
    if (textEntries.some(isCollector)) return null;
    const textPayees = textEntries.filter(notPaymentService);
    if (textPayees.length === 1) return textPayees[0];
    if (textPayees.length > 1) return null;
    const all = partyEntries.concat(textEntries.filter((entry) => partyEntries.indexOf(entry) < 0));
    return all.length === 1 ? all[0] : null;
  }

  globalThis.TessarynProviders = Object.freeze({
    entries: Object.freeze(entries),
    categories: CATEGORIES,
    aliases: Object.freeze(aliasList),
    weakNames: WEAK_NAMES,
    exactOnlyNames: EXACT_ONLY_NAMES,
    find,
    matchTransaction
  });
})();
