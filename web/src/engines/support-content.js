'use strict';
// The page's own manual: practical articles and export guides per bank, readable without a network.
// Pure data; links are shown only after `TessarynSupport.safeLink` accepts them.
(function () {
  const MANUAL = 'https://www.tessaryn.nl/handleiding';
  const CONTACT = 'https://www.tessaryn.nl/contact';
  const TICKETS = 'https://www.tessaryn.nl/mijn-account/tickets';
  const DOWNLOAD = 'https://www.tessaryn.nl/download';
  const VIDEOS = 'https://www.youtube.com/@tessaryn';
  const AP = 'https://www.autoriteitpersoonsgegevens.nl/';
  const FORMATS_NOTE = 'Tessaryn leest CSV, TSV/TXT, Excel (XLS/XLSX), CAMT.053 XML, MT940, OFX/QFX en QIF. PDF’s en afbeeldingen worden niet als transacties ingelezen.';

  const article = (id, category, title, tags, summary, sections) => ({ id, title, category, tags, summary, sections });
  const section = (heading, paragraphs, extra) => Object.assign({ heading, paragraphs }, extra || {});

  const articles = [
    // ---- beginnen ----------------------------------------------------------------------------
    article('eerste-start', 'beginnen', 'Je eerste administratie inrichten', ['start', 'inrichting', 'wizard', 'snel starten', 'rondleiding'],
      'De inrichting helpt je in zeven korte stappen van een leeg account naar een eerste betaalplan.', [
        section('Zo loopt de inrichting', [
          'Na het maken van je lokale account opent Tessaryn vanzelf de inrichting. Je vult alleen je eigen bedragen in; alles wordt als concept op deze computer bewaard, zodat je kunt pauzeren en later verdergaan.',
        ], {
          steps: [
            'Kies Snel starten op het welkomstscherm.',
            'Kies je leefgeldpotjes, zoals boodschappen en vervoer, met een budget per week of per maand.',
            'Vul je beginsaldo in: wat staat er vandaag op je betaalrekening?',
            'Voeg je inkomsten toe met de dag waarop het geld binnenkomt.',
            'Voeg je vaste lasten en daarna je schulden toe.',
            'Controleer alles op een rij en bevestig. Je komt op het Overzicht met je eerste planning.',
          ],
          tips: ['Je kunt de inrichting later hervatten via Weergave & instellingen. Alles wat je nu invult, is achteraf aan te passen.'],
          links: [{ title: 'Instructievideo’s van Tessaryn', url: VIDEOS }],
        }),
      ]),
    article('windows-download', 'beginnen', 'De juiste Windows-versie installeren', ['installeren', 'download', 'windows', 'versie', 'installatie'],
      'Download Tessaryn alleen van de officiële website en installeer de versie die bij je computer past.', [
        section('Veilig installeren', [
          'Het installatiebestand staat op de website van de maker. Gebruik geen kopieën van andere sites: updates worden door Tessaryn zelf gecontroleerd op een digitale handtekening, een los gevonden bestand niet.',
          'Je administratie staat niet in de programmamap maar in je eigen gebruikersmap. Een nieuwe installatie over een oudere heen laat je accounts en administraties staan.',
        ], {
          steps: ['Open de downloadpagina op de website.', 'Kies de Windows-versie en sla het bestand op.', 'Start het bestand en volg de stappen.', 'Open Tessaryn via het startmenu of de snelkoppeling op je bureaublad.'],
          links: [{ title: 'Downloadpagina van Tessaryn', url: DOWNLOAD }],
        }),
      ]),
    article('meerdere-accounts', 'beginnen', 'Accounts en administraties gescheiden houden', ['accounts', 'gebruikers', 'wisselen', 'vergrendelen', 'administratie'],
      'Ieder lokaal account heeft een eigen, versleutelde administratie die anderen op dezelfde pc niet kunnen openen.', [
        section('Eén pc, meerdere huishoudens', [
          'Bij het starten kies je een account en open je het met je wachtwoord of pincode. Wat je daarna ziet en bewaart, hoort alleen bij dat account.',
          'Wil je iemand anders laten werken? Kies Vergrendelen / ander account. Tessaryn sluit je administratie af en toont de accountlijst opnieuw.',
        ], {
          tips: ['Maak voor elk huishouden een eigen account, ook als je de administratie van een familielid bijhoudt. Zo raken bedragen en back-ups nooit door elkaar.'],
        }),
      ]),
    article('windows-gedrag', 'beginnen', 'Windows-start, sluiten en weergave aanpassen', ['sluiten', 'opstarten', 'systeemvak', 'weergave', 'thema', 'donker'],
      'Kies in Weergave & instellingen hoe Tessaryn start, wat het sluitknopje doet en hoe de pagina eruitziet.', [
        section('Starten en sluiten', [
          'Je kunt Tessaryn automatisch laten starten wanneer je je aanmeldt. Bij het sluiten kun je kiezen of het venster echt sluit of op de achtergrond blijft, zodat meldingen blijven werken.',
          'Tessaryn sluit pas nadat je laatste wijzigingen veilig zijn opgeslagen. Lukt dat niet, dan krijg je eerst de kans een herstelback-up te bewaren.',
        ]),
        section('Weergave', [
          'Onder Weergave kies je een licht of donker thema, een kleurthema, de dichtheid en de tekstgrootte. Het dashboard kun je indelen met Indeling aanpassen op het Overzicht.',
        ]),
      ]),

    // ---- plannen -----------------------------------------------------------------------------
    article('inkomsten-invoeren', 'plannen', 'Inkomsten met de juiste ontvangstdatum', ['inkomsten', 'salaris', 'uitkering', 'toeslag', 'ontvangstdatum'],
      'Tessaryn plant je betalingen rond de dag waarop je geld echt binnenkomt; die datum is dus belangrijker dan het bedrag op je loonstrook.', [
        section('Een inkomstenbron toevoegen', [
          'Open Inkomsten en kies Inkomstenbron toevoegen. Vul het nettobedrag in dat op je rekening komt en de dag van ontvangst.',
        ], {
          steps: ['Kies de herhaling, bijvoorbeeld maandelijks of elke vier weken.', 'Geef aan of het geld op, rond of vóór die dag binnenkomt.', 'Bewaar. Het betaalplan wordt direct opnieuw berekend.'],
          tips: ['Een eenmalige ontvangst, zoals een teruggave of vakantiegeld, voeg je toe bij Eenmalige inkomsten op dezelfde pagina.'],
        }),
      ]),
    article('vaste-lasten', 'plannen', 'Vaste lasten en wisselende factuurbedragen', ['vaste lasten', 'huur', 'energie', 'verzekering', 'factuur', 'bedrag'],
      'Vaste lasten komen elke periode terug; een afwijkend bedrag in één maand pas je aan zonder de standaard te veranderen.', [
        section('Vaste last toevoegen', [
          'Open Vaste Lasten en kies Vaste last toevoegen. Vul het gebruikelijke bedrag, de herhaling en de betaaldag in.',
          'Is één factuur hoger of lager dan normaal, open dan die betaling in Alle betalingen en kies Factuurbedrag. Met Terug naar standaardbedrag zet je het later terug.',
        ], { tips: ['Uitgaven die al in je leefgeld zitten, hoef je niet nog eens als vaste last te begroten. Anders tellen ze dubbel mee.'] }),
      ]),
    article('leefgeld-buffer', 'plannen', 'Leefgeldpotjes en buffer instellen', ['leefgeld', 'buffer', 'potjes', 'boodschappen', 'budget'],
      'Op Leefgeld & Buffer bepaal je hoeveel je per week of maand nodig hebt om te leven en hoeveel je achter de hand houdt.', [
        section('Leefgeld', [
          'Leefgeld bestaat uit potjes zoals boodschappen, vervoer en vrije tijd, met een bedrag per week of per maand. Met Potje toevoegen maak je een eigen potje.',
        ]),
        section('Buffer', [
          'De buffer is geld dat altijd op je rekening blijft staan voor onverwachte uitgaven. Tessaryn plant extra aflossingen pas boven die buffer. Kies Budget bewaren & herberekenen om de wijziging door te voeren.',
        ]),
      ]),
    article('saldo-potjes', 'plannen', 'Saldo, reserveringen en inkomstenpotjes begrijpen', ['saldo', 'reservering', 'huurpotje', 'kaspositie', 'potjes'],
      'Je bevestigde saldo is het startpunt; reserveringen en potjes laten zien welk deel daarvan al een bestemming heeft.', [
        section('Saldo bijwerken', [
          'Met Saldo bijwerken vul je in wat er nu echt op je rekening staat. Tessaryn rekent vanaf dat bedrag verder en laat zien of je tot het volgende inkomen uitkomt.',
          'Het huurpotje reserveert een deel van elk inkomen voor de huur, zodat dat geld niet voor iets anders wordt ingepland.',
        ], { tips: ['Werk je saldo bij op een rustig moment, bijvoorbeeld na je boodschappen, zodat de planning klopt met je bankapp.'] }),
      ]),
    article('alle-betalingen', 'plannen', 'Werken met Alle betalingen', ['alle betalingen', 'agenda', 'afvinken', 'betaald', 'maand'],
      'Alle betalingen is de betaalagenda van de maand: wat je verwacht, wat betaald is en wat nog openstaat.', [
        section('Betalingen afvinken', [
          'Blader met de pijltjes naar de gewenste maand. Kies bij een betaling Betaling registreren zodra het geld echt is afgeschreven.',
        ], {
          steps: ['Open Alle betalingen.', 'Gebruik zo nodig de filters om de lijst kleiner te maken.', 'Registreer de betaling met de echte datum en het echte bedrag.'],
          tips: ['Een geregistreerde betaling kan niet in de toekomst liggen. Vergist? Gebruik Registratie ongedaan maken.'],
        }),
      ]),
    article('deelbetalingen', 'plannen', 'Een rekening in delen betalen', ['deelbetaling', 'termijn', 'restant', 'gedeeltelijk'],
      'Betaal je een rekening in stukken, registreer dan elk deel apart; het restant blijft zichtbaar tot alles betaald is.', [
        section('Zo werkt het', [
          'Registreer het bedrag dat je nu betaalt en kies Dit was een deelbetaling. Het restant blijft als openstaande betaling staan; met Restant registreren sluit je het later af.',
        ]),
      ]),
    article('nieuw-betaalplan', 'plannen', 'Een nieuw betaalvoorstel beoordelen en toepassen', ['betaalvoorstel', 'betaalplan', 'akkoord', 'voorstel', 'wijzigingen'],
      'Verandert er iets waardoor betaaldatums kunnen schuiven, dan zet Tessaryn eerst een voorstel klaar dat jij beoordeelt.', [
        section('Voorstel beoordelen', [
          'Na bijvoorbeeld een nieuw inkomen of een geregistreerde betaling zie je een melding bovenaan de pagina. Kies Voorstel beoordelen om te zien welke datums en bedragen veranderen.',
          'Kies Akkoord · nieuw betaalplan toepassen om het voorstel over te nemen, of Later beoordelen om eerst verder te kijken. Tot je akkoord geeft, blijft je huidige plan gelden.',
        ]),
      ]),
    article('betaaldatum', 'plannen', 'Een betaalmoment verplaatsen', ['datum', 'verplaatsen', 'betaaldatum', 'uitstel'],
      'Je kunt de geplande datum van één betaling zelf kiezen; Tessaryn rekent de rest van de planning daaromheen.', [
        section('Datum wijzigen', [
          'Open de betaling in Alle betalingen en kies Datum wijzigen. Met Bekijk het effect op je planning zie je vooraf of je daardoor ergens tekortkomt.',
          'Kies Mijn datum verwijderen · opnieuw automatisch plannen om de datum weer aan Tessaryn over te laten.',
        ]),
      ]),
    article('planner-scenario', 'plannen', 'Scenario’s vergelijken in Planner Plus', ['scenario', 'planner', 'vergelijken', 'wat als'],
      'Op Planner · scenario’s probeer je een andere keuze uit zonder je echte administratie te veranderen.', [
        section('Een scenario proberen', [
          'Kies een scenario, zoals een hoger inkomen, een extra aflossing of lagere vaste lasten, en vul de bedragen in. Tessaryn berekent het effect op een kopie en laat het naast je huidige plan zien.',
          'Bevalt een scenario, voer de wijziging dan zelf door op de gewone pagina’s. Het scenario zelf verandert niets.',
        ]),
      ]),
    article('prioriteiten', 'schulden', 'Prioriteiten in het betaalplan', ['prioriteit', 'volgorde', 'urgent', 'huur', 'betaalvolgorde'],
      'Tessaryn betaalt eerst wat het zwaarst weegt: leefgeld, huur en vaste lasten gaan vóór gewone schuldtermijnen en extra aflossingen.', [
        section('De volgorde', [
          'Elke betaling valt in een groep: leefgeld, huur, vaste lasten, schuldtermijnen, losse rekeningen en extra aflossingen. Binnen een groep kun je een betaling urgent, hoog, normaal of laag maken.',
          'Een urgente rekening, bijvoorbeeld met een aanmaning, komt daardoor eerder aan de beurt. Met Bekijk de betaalvolgorde zie je hoe het plan de maand opbouwt.',
        ]),
      ]),
    article('uitbreiding-jaarplanner', 'plannen', 'Jaarlasten en reserveringen plannen met de Jaarplanner', ['jaarplanner', 'module', 'jaarlasten', 'reserveren', 'uitbreiding'],
      'De module Jaarplanner verdeelt grote jaarlijkse kosten over de maanden ervoor, zodat ze je niet verrassen.', [
        section('Wat de Jaarplanner doet', [
          'Voor kosten zoals een jaarverzekering of de gemeentebelasting zet je een bedrag en maand. De Jaarplanner laat zien hoeveel je per maand opzij zet en of je op tijd genoeg hebt.',
          'De Jaarplanner is een uitbreidingsmodule. Je vindt hem onder Modules; je gegevens blijven lokaal in je eigen account.',
        ]),
      ]),

    // ---- schulden ----------------------------------------------------------------------------
    article('schuld-regeling', 'schulden', 'Een schuld met of zonder regeling toevoegen', ['schuld', 'regeling', 'schuldeiser', 'termijn', 'toevoegen'],
      'Voeg elke schuld toe met het bedrag dat nog openstaat; heb je een betalingsregeling, vul dan ook de termijn in.', [
        section('Schuld toevoegen', [
          'Kies Toevoegen en daarna Schuld, of open Schulden & Regelingen. Vul de schuldeiser, het openstaande bedrag en, bij een regeling, het termijnbedrag en de betaaldag in.',
          'Zonder regeling neemt Tessaryn de schuld mee in het aflossingsvoorstel, in de volgorde van je prioriteiten.',
        ], { tips: ['Het aflossingsplan is een voorstel. Maak afspraken altijd zelf met je schuldeisers en leg ze schriftelijk vast.'] }),
      ]),
    article('extra-aflossen', 'schulden', 'Extra aflossen en een schuld volledig sluiten', ['extra aflossen', 'aflossing', 'afbetaald', 'sluiten'],
      'Heb je ruimte over, dan kun je extra aflossen; registreer dat bij de schuld zodat het restant klopt.', [
        section('Extra aflossing registreren', [
          'Open de schuld op Schulden & Regelingen en kies Aflossing registreren. Een gewone maandtermijn vink je af in Alle betalingen, niet hier: anders telt hij dubbel.',
          'Is het restant nul, dan staat de schuld als afgelost en verdwijnt hij uit de planning.',
        ]),
      ]),

    // ---- bankimport --------------------------------------------------------------------------
    article('bankimport-start', 'bankimport', 'Een bankbestand veilig importeren', ['bankbestand', 'import', 'inladen', 'transacties', 'csv'],
      'Download een transactie-export bij je bank en laad die in op Banktransacties; het bestand verlaat je computer niet.', [
        section('Stap voor stap', [
          'Het inladen gebeurt volledig in Tessaryn op deze pc. Je controleert eerst een voorbeeld voordat er iets wordt toegevoegd.',
        ], {
          steps: ['Download bij je bank de af- en bijschrijvingen over een periode.', 'Open Banktransacties en kies Bankbestand inladen.', 'Kies het bestand en controleer de voorgestelde kolommen, datums en bedragen.', 'Bevestig. De regels staan daarna in je bankoverzicht.'],
          tips: ['Een bestand mag maximaal 10 MB zijn. Splits een grotere export in kortere periodes.'],
        }),
      ]),
    article('bankformaten', 'bankimport', 'Welke bestandsformaten werken?', ['formaat', 'csv', 'mt940', 'camt', 'excel', 'ofx', 'qif', 'pdf'],
      'De meeste exports van Nederlandse banken werken direct; een PDF-afschrift niet.', [
        section('Ondersteunde formaten', [FORMATS_NOTE,
          'Kies bij je bank bij voorkeur CSV of CAMT.053: die bevatten de meeste gegevens per regel. Exports van onder meer ING, Rabobank, ABN AMRO, ASN Bank, bunq en Knab worden aan hun kolommen herkend. Komt het bestand als ZIP-archief binnen, pak het dan eerst uit en kies het CSV-, TXT- of XML-bestand.']),
      ]),
    article('af-bij', 'bankimport', 'Ik mis bijschrijvingen of de bedragen staan verkeerd om', ['af', 'bij', 'teken', 'min', 'bijschrijving', 'omgekeerd'],
      'Banken schrijven af en bij op verschillende manieren; in het voorbeeld kies je welke kolom dat aangeeft.', [
        section('Controleer de kolommen', [
          'Open bij het inladen Af / bij, rekeningnummers en andere kolommen. Staat er een aparte kolom met Af en Bij, koppel die dan. Zonder zo’n kolom leest Tessaryn het minteken van het bedrag.',
          'Bevat je export aparte bankkosten, kies dan hoe die in het bedrag zijn verwerkt en controleer het nettobedrag in het voorbeeld.',
        ]),
      ]),
    article('dubbele-import', 'bankimport', 'Dubbele transacties en overlappende exports', ['dubbel', 'overlap', 'periode', 'duplicaat'],
      'Dezelfde export twee keer inladen levert geen dubbele regels op, maar exports in verschillende formaten kunnen wel overlappen.', [
        section('Zo voorkom je dubbel tellen', [
          'Tessaryn herkent regels die al zijn ingeladen. Een CSV en een CAMT-bestand van dezelfde periode kunnen echter andere kenmerken of omschrijvingen hebben.',
          'Kies daarom één formaat per rekening en laat nieuwe exports aansluiten op de laatste datum van de vorige.',
        ]),
      ]),
    article('meerdere-rekeningen', 'bankimport', 'Meerdere bankrekeningen naast elkaar', ['rekeningen', 'spaarrekening', 'iban', 'meerdere'],
      'Je kunt exports van meerdere rekeningen inladen; Tessaryn houdt ze uit elkaar op rekeningnummer.', [
        section('Rekening herkennen', [
          'Staat het rekeningnummer niet in het bestand, vul dan bij Rekening en valuta controleren je IBAN of een unieke rekeningnaam in. Dat vult alleen lege velden aan.',
          'Overboekingen tussen je eigen rekeningen zijn geen uitgaven. Controleer ze in je bankoverzicht zodat ze je grafieken niet vertekenen.',
        ]),
      ]),
    article('categorie-potje', 'bankimport', 'Categorieën, potjes en meerdere transacties tegelijk', ['categorie', 'potje', 'selectie', 'meerdere', 'indelen'],
      'Deel bankregels in bij een categorie of leefgeldpotje; met een selectie doe je dat voor veel regels tegelijk.', [
        section('Indelen', [
          'Selecteer één of meer regels op Banktransacties en kies Categorie / potje wijzigen. Met Selectie wissen begin je opnieuw.',
          'Een aankoop die al binnen je leefgeld valt, deel je in bij dat potje, niet als losse uitgave. Zo telt het bedrag niet dubbel mee.',
        ]),
      ]),
    article('grafieken', 'bankimport', 'Grafieken en totaaltellingen controleren', ['grafieken', 'totalen', 'overzicht', 'controleren'],
      'De grafieken tellen je ingeladen bankregels per maand en categorie; kloppen ze niet, kijk dan eerst naar de indeling en overlap.', [
        section('Als een totaal niet klopt', [
          'Controleer of een periode twee keer is ingeladen, of overboekingen naar je spaarrekening als uitgave zijn ingedeeld en of af en bij goed zijn gelezen.',
          'Gebruik Filter je bankoverzicht om per maand, rekening of categorie te zien welke regels meetellen.',
        ]),
      ]),
    article('bank-niet-herkend', 'bankimport', 'Mijn bank of export wordt niet direct herkend', ['niet herkend', 'onbekend', 'kolommen', 'scheidingsteken', 'fout'],
      'Een onbekende export kun je meestal toch inladen door zelf de kolommen te kiezen.', [
        section('Zelf kolommen kiezen', [
          'In het voorbeeld kies je welke kolom de datum, het bedrag en de omschrijving bevat, en welk scheidingsteken tussen de kolommen staat. Bij een Excel-bestand kies je eerst het werkblad.',
          'Lukt het niet, stuur dan via Feedback een beschrijving van de kolomkoppen. Stuur nooit het bestand met je echte transacties mee.',
        ]),
      ]),
    article('bankherkenning', 'bankimport', 'Inkomsten en vaste lasten uit bankhistorie herkennen', ['herkennen', 'bankhistorie', 'terugkerend', 'voorstellen'],
      'Tessaryn zoekt in je ingeladen bankregels naar terugkerende inkomsten en vaste lasten en stelt ze voor.', [
        section('Voorstellen overnemen', [
          'Kies Betalingen herkennen of Betaalplan vullen uit bankhistorie. Je ziet per voorstel het bedrag en de herhaling. Met Opnemen in planning neem je een voorstel over; het blijft daarna gewoon aan te passen.',
        ]),
      ]),
    article('rekeningen-synchroniseren', 'bankimport', 'Banksynchronisatie in vier duidelijke stappen', ['synchronisatie', 'koppelen', 'bank', 'psd2', 'gekoppelde rekeningen'],
      'Met een bankkoppeling haalt Tessaryn je transacties op met jouw toestemming, via een erkende aanbieder.', [
        section('Koppelen', [
          'Je geeft toestemming op de beveiligde pagina van je eigen bank; Tessaryn ziet nooit je inloggegevens.',
        ], {
          steps: ['Open Gekoppelde rekeningen en kies Bankrekening koppelen.', 'Kies je bank en geef toestemming in het venster van je bank.', 'Kies welke rekeningen meedoen.', 'Controleer de opgehaalde transacties op Banktransacties.'],
        }),
      ]),
    article('banksaldo-startsaldo', 'bankimport', 'Vóór synchronisatie je rekeningen en plansaldo kiezen', ['saldo', 'startsaldo', 'plansaldo', 'rekening kiezen'],
      'Kies na het koppelen welke rekeningen meetellen voor je planning, zodat spaargeld niet als leefgeld wordt gezien.', [
        section('Welke rekening telt mee?', [
          'Meestal telt alleen je betaalrekening mee voor het plansaldo. Een spaarrekening kun je wel koppelen voor het overzicht, zonder dat Tessaryn dat geld inplant.',
          'Met Rekeningen aanpassen wijzig je die keuze later. Je bevestigde saldo in de planning verandert pas als jij dat bevestigt.',
        ]),
      ]),
    article('banktoestemming-intrekken', 'bankimport', 'Toestemming intrekken met controle op je plan', ['toestemming', 'intrekken', 'ontkoppelen', 'losmaken'],
      'Je kunt een bankkoppeling altijd losmaken; de al opgehaalde transacties blijven in je administratie.', [
        section('Koppeling losmaken', [
          'Kies op Gekoppelde rekeningen Koppeling losmaken. Tessaryn laat eerst zien wat dat betekent voor je planning. Je kunt de toestemming daarnaast ook bij je eigen bank intrekken.',
        ]),
      ]),

    // ---- veiligheid --------------------------------------------------------------------------
    article('backup-maken', 'veiligheid', 'Een versleutelde back-up maken', ['back-up', 'reservekopie', 'versleuteld', 'exporteren', 'download'],
      'Een back-up is een versleuteld .tessaryn-bestand met een eigen back-upwachtwoord.', [
        section('Back-up maken', [
          'Je administratie staat alleen op deze computer. Een back-up beschermt je tegen een kapotte schijf of een verloren laptop.',
        ], {
          steps: ['Open Weergave & instellingen.', 'Kies bij Reservekopie van de administratie Download.', 'Kies een back-upwachtwoord en een plek om het bestand te bewaren.', 'Bewaar een kopie ook buiten deze pc, bijvoorbeeld op een usb-stick.'],
          tips: ['Het back-upwachtwoord kan Tessaryn niet online herstellen. Schrijf het op en bewaar het op een veilige plek.'],
        }),
      ]),
    article('backup-herstellen', 'veiligheid', 'Een back-up terugzetten of verhuizen naar een andere pc', ['terugzetten', 'herstellen', 'verhuizen', 'nieuwe pc', 'import'],
      'Met een back-up en het back-upwachtwoord zet je je administratie terug op deze of een andere computer.', [
        section('Terugzetten', [
          'Het terugzetten vervangt de administratie van het account dat open is. Maak dus eerst een back-up van wat er nu staat als je dat wilt bewaren.',
        ], {
          steps: ['Installeer Tessaryn en maak of open je account.', 'Kies in Weergave & instellingen bij Back-up terugzetten Bestand kiezen.', 'Kies het .tessaryn-bestand en vul het back-upwachtwoord in.', 'Controleer de gegevens en bevestig.'],
          tips: ['Een oudere JSON-back-up is niet versleuteld. Zet hem terug en maak daarna meteen een nieuwe, versleutelde back-up.'],
        }),
      ]),
    article('codes-vergeten', 'veiligheid', 'Wachtwoord, pincode of back-upwachtwoord vergeten', ['wachtwoord', 'pincode', 'vergeten', 'herstel', 'geblokkeerd'],
      'Je wachtwoord of pincode kan niet online worden hersteld; met één van de twee kun je de ander wel opnieuw instellen.', [
        section('Wat kan wel', [
          'Je opent je account met je wachtwoord óf je pincode. Weet je één van de twee nog, open dan je account en stel via Mijn account een nieuw wachtwoord en een nieuwe pincode in. Je bevestigt dat met de code die je nog weet.',
          'Na te veel foute pogingen moet je even wachten voordat je het opnieuw kunt proberen. Zo is raden onaantrekkelijk.',
          'Ben je beide kwijt, dan is de administratie van dat account niet meer te openen. Maak een nieuw account en zet een back-up terug met het back-upwachtwoord.',
        ]),
      ]),
    article('privacy-lokaal', 'veiligheid', 'Welke gegevens blijven lokaal en wat gaat online?', ['privacy', 'lokaal', 'online', 'gegevens', 'avg'],
      'Je administratie staat versleuteld op deze computer; alleen wat je zelf verstuurt of koppelt gaat online.', [
        section('Wat online gaat', [
          'Updates controleren gebruikt internet. Feedback en hulpvragen worden alleen verstuurd als jij dat doet. Bij synchronisatie worden alleen versleutelde uitwisselpakketten bewaard; de sleutel blijft op je gekoppelde apparaten.',
          'Een bankkoppeling haalt transacties op met jouw toestemming. Bankbestanden die je inlaadt, verlaten je computer niet.',
        ], { links: [{ title: 'Autoriteit Persoonsgegevens: je privacyrechten', url: AP }] }),
      ]),
    article('uitbreiding-documentenkluis', 'veiligheid', 'Contracten en facturen in de Documentenkluis', ['documentenkluis', 'module', 'documenten', 'contracten', 'uitbreiding'],
      'De module Documentenkluis bewaart contracten, polissen en facturen versleuteld bij je administratie.', [
        section('Documenten bewaren', [
          'Voeg een PDF of afbeelding toe en koppel hem eventueel aan een vaste last of schuld. De documenten staan versleuteld op deze computer en hebben een eigen reservekopie.',
          'Je vindt de Documentenkluis onder Modules.',
        ]),
      ]),
    article('uitbreiding-begeleider', 'veiligheid', 'Een gekozen selectie delen met een begeleider', ['begeleider', 'delen', 'module', 'schuldhulp', 'uitbreiding'],
      'Met Delen met een begeleider stuur je alleen het overzicht dat jij kiest naar je schuldhulpverlener of bewindvoerder.', [
        section('Wat je deelt', [
          'Je kiest zelf welke onderdelen meegaan, zoals je schuldenoverzicht of betaalplan. Je volledige administratie wordt nooit automatisch gedeeld, en je kunt een gedeelde selectie weer intrekken.',
        ]),
      ]),

    // ---- gezin -------------------------------------------------------------------------------
    article('gezin-inrichten', 'gezin', 'Gezinsleden, gezamenlijke kosten en zakgeld', ['gezin', 'kinderen', 'zakgeld', 'gezinsleden'],
      'Op de pagina Gezin leg je vast wie er bij je huishouden hoort en welke kosten en zakgeld daarbij horen.', [
        section('Je gezin', [
          'Voeg gezinsleden toe met hun geboortedatum. Zakgeld en kosten voor kinderen plan je als vaste lasten, zodat ze in je betaalplan meetellen.',
        ]),
      ]),
    article('junior-account', 'gezin', 'Een eigen lokaal Junior-account maken', ['junior', 'kind', 'account', 'pincode'],
      'Een kind kan een eigen Junior-account op deze pc krijgen, met een eigen pincode en alleen zijn eigen potjes.', [
        section('Account maken', [
          'Maak het Junior-account aan vanuit de pagina Gezin. Het kind opent zijn account daarna zelf in de accountlijst en ziet niets van jouw administratie.',
          'Als ouder kun je de pincode van het Junior-account opnieuw instellen of het account verwijderen.',
        ]),
      ]),
    article('zakgeld-spaarwensen', 'gezin', 'Zakgeld afvinken en spaarwensen bijhouden', ['zakgeld', 'sparen', 'spaarwens', 'junior'],
      'In het Junior-account ziet een kind zijn zakgeld en spaart het voor eigen wensen.', [
        section('Samen bijhouden', [
          'Het kind vinkt ontvangen zakgeld af en zet een spaarwens met een doelbedrag. Een balk laat zien hoe ver het al is.',
        ]),
      ]),
    article('uitbreiding-twee-ouders', 'gezin', 'Samen één huishoudboekje met twee ouderlogins', ['twee ouders', 'partner', 'samen', 'module', 'uitbreiding'],
      'Met deze module werken twee ouders in hetzelfde huishoudboekje, ieder met een eigen login.', [
        section('Samen beheren', [
          'De beherende ouder geeft de tweede ouder toegang. Beide zien dezelfde administratie en iedere wijziging wordt bij de juiste ouder vastgelegd. De toegang kan altijd weer worden ingetrokken.',
        ]),
      ]),
    article('uitbreiding-leeftijd-en-profielen', 'gezin', 'Junior, Teen en Jongeren: een profiel dat meegroeit', ['leeftijd', 'profiel', 'teen', 'jongeren', 'module'],
      'Het kinderaccount past zich aan de leeftijd aan: eenvoudig voor jonge kinderen, meer zelfstandigheid voor tieners.', [
        section('Meegroeien', [
          'Op basis van de geboortedatum kiest Tessaryn het passende profiel. Zo krijgt een tiener meer overzicht en eigen budgetten, terwijl een jong kind vooral spaart en afvinkt.',
        ]),
      ]),
    article('uitbreiding-junior-groei', 'gezin', 'Oefenen en leerdoelen volgen met Junior Groei', ['junior groei', 'leren', 'oefenen', 'module'],
      'Junior Groei geeft kinderen kleine oefeningen met geld en laat ouders de voortgang volgen.', [
        section('Leren met geld', [
          'Kies samen een leerdoel, zoals sparen voor iets groters of een weekbudget bijhouden. Het kind oefent in zijn eigen account; jij ziet welke doelen zijn gehaald.',
        ]),
      ]),

    // ---- problemen ---------------------------------------------------------------------------
    article('updates', 'problemen', 'Updates controleren en installeren', ['update', 'nieuwe versie', 'installeren', 'versie'],
      'Tessaryn controleert of er een nieuwe versie is en installeert die pas nadat je wijzigingen veilig zijn opgeslagen.', [
        section('Handmatig controleren', [
          'Kies in Weergave & instellingen Updates controleren. Is er een update, dan zie je wat er nieuw is en start je de installatie zelf. Elke update wordt gecontroleerd op de handtekening van de maker.',
        ], { tips: ['Wat er per versie is veranderd, lees je op de pagina Changelog.'] }),
      ]),
    article('support-melden', 'problemen', 'Een goede hulpvraag of foutmelding insturen', ['hulpvraag', 'fout', 'melden', 'feedback', 'contact'],
      'Een duidelijke beschrijving met de foutmelding en de stappen ervoor helpt ons het snelst.', [
        section('Wat je meestuurt', [
          'Beschrijf wat je deed, wat je verwachtte en wat er gebeurde. Neem de foutmelding letterlijk over en noem de versie van Tessaryn (zie Over).',
        ], {
          tips: ['Deel nooit wachtwoorden, pincodes of je back-upwachtwoord. Maak bedragen en namen op een schermafbeelding onherkenbaar.'],
          links: [{ title: 'Contact met Tessaryn', url: CONTACT }, { title: 'De online handleiding', url: MANUAL }],
        }),
      ]),
    article('support-tickets', 'problemen', 'Tickets, privébijlagen en reactiedoelen', ['tickets', 'bijlage', 'reactietijd', 'online account'],
      'Via Mijn tickets in je online account volg je je hulpvragen en voeg je privé een schermafbeelding, video of PDF toe.', [
        section('Tickets volgen', [
          'Een ticket bundelt je vraag en onze antwoorden. Bijlagen zijn alleen zichtbaar voor jou en de medewerkers die je vraag behandelen.',
          'Je volledige administratie wordt nooit automatisch meegestuurd; je kiest zelf wat je toevoegt.',
        ], { links: [{ title: 'Mijn tickets openen', url: TICKETS }] }),
      ]),
  ];

  const guide = (id, name, formats, channels, summary, steps, tips, sources, verifiedAt) => ({
    id, name, category: 'bankexport', formats, channels, summary, steps, tips, sources, verifiedAt: verifiedAt || '2026-11-05',
  });
  const MENU_TIP = 'Menu’s van banken veranderen soms. Volg bij twijfel de officiële uitleg van je bank.';

  const bankGuides = [
    guide('knab', 'Knab', ['CSV'], ['Internetbankieren (website)'],
      'Bij Knab download je je transacties als CSV via internetbankieren.',
      ['Log in op de website van Knab.', 'Open de betaalrekening en kies de transacties.', 'Kies Exporteren, de periode en het formaat CSV.', 'Laad het bestand in via Banktransacties › Bankbestand inladen.'],
      ['Een export over een lange periode is soms beperkt; download dan per kwartaal.', MENU_TIP],
      [{ title: 'Klantenservice van Knab', url: 'https://www.knab.nl/klantenservice' }]),
    guide('ing', 'ING', ['CSV', 'MT940', 'CAMT.053'], ['Mijn ING (website)'],
      'ING biedt de download van af- en bijschrijvingen aan in Mijn ING op de website, niet in de app.',
      ['Log in op Mijn ING via de website.', 'Open de betaalrekening en kies Af- en bijschrijvingen downloaden.', 'Kies de periode en het formaat CSV (komma- of puntkommagescheiden).', 'Sla het bestand op en laad het in bij Banktransacties.'],
      ['MT940 en CAMT.053 zijn vooral bedoeld voor zakelijke rekeningen; CSV werkt voor particuliere rekeningen goed.', MENU_TIP],
      [{ title: 'Klantenservice van ING', url: 'https://www.ing.nl/particulier/klantenservice' }]),
    guide('abn-amro', 'ABN AMRO', ['TXT', 'MT940', 'CAMT.053'], ['Internet Bankieren (website)'],
      'Bij ABN AMRO download je mutaties via Internet Bankieren als tekstbestand, MT940 of CAMT.053.',
      ['Log in op Internet Bankieren van ABN AMRO.', 'Open de rekening en kies Mutaties downloaden.', 'Kies de periode en het formaat TXT of CAMT.053.', 'Laad het bestand in bij Banktransacties.'],
      ['Tessaryn herkent het TXT-bestand van ABN AMRO en controleert per regel of het saldo vóór en na de boeking bij het bedrag past.', MENU_TIP],
      [{ title: 'Klantenservice van ABN AMRO', url: 'https://www.abnamro.nl/nl/prive/klantenservice.html' }]),
    guide('rabobank', 'Rabobank', ['CSV', 'MT940', 'CAMT.053'], ['Rabo Online Bankieren (website)'],
      'Rabobank levert transacties als CSV, MT940 of CAMT.053 via Rabo Online Bankieren.',
      ['Log in op Rabo Online Bankieren.', 'Kies bij je rekening Transacties downloaden.', 'Kies de periode en het formaat CSV.', 'Laad het bestand in bij Banktransacties.'],
      ['Kies per rekening steeds hetzelfde formaat, zodat overlappende periodes als dubbel worden herkend.', MENU_TIP],
      [{ title: 'Klantenservice van Rabobank', url: 'https://www.rabobank.nl/particulieren/klantenservice' }]),
    guide('asn', 'ASN Bank', ['CSV', 'CAMT.053'], ['Mijn ASN Bank (website)'],
      'Bij ASN Bank download je bij- en afschrijvingen via Mijn ASN Bank.',
      ['Log in op Mijn ASN Bank via de website.', 'Open de rekening en kies Bij- en afschrijvingen downloaden.', 'Kies de periode en het formaat CSV.', 'Laad het bestand in bij Banktransacties.'],
      ['Tessaryn herkent de CSV van ASN Bank aan de kolommen Je rekening en Bedrag bij/af en koppelt ze vanzelf.', MENU_TIP],
      [{ title: 'Klantenservice van ASN Bank', url: 'https://www.asnbank.nl/klantenservice.html' }]),
    guide('regiobank', 'RegioBank / historische bestanden en ASN', ['CSV', 'CAMT.053'], ['Internet Bankieren (website)'],
      'RegioBank gaat op in ASN Bank; oudere exports onder de naam RegioBank laad je gewoon in.',
      ['Log in op de website van je bank.', 'Open de rekening en kies Bij- en afschrijvingen downloaden.', 'Kies de periode en het formaat CSV.', 'Laad het bestand in bij Banktransacties.'],
      ['Eerder gedownloade RegioBank-bestanden blijven leesbaar. Laat een nieuwe export aansluiten op de laatste datum van de oude.', MENU_TIP],
      [{ title: 'Service van RegioBank', url: 'https://www.regiobank.nl/service.html' }]),
    guide('sns', 'SNS / historische bestanden en ASN', ['CSV', 'CAMT.053'], ['Mijn SNS (website)'],
      'SNS gaat op in ASN Bank; exports onder de naam SNS blijven bruikbaar.',
      ['Log in op de website van je bank.', 'Open de rekening en kies Bij- en afschrijvingen downloaden.', 'Kies de periode en het formaat CSV.', 'Laad het bestand in bij Banktransacties.'],
      ['Verandert je rekening van naam, dan blijft het IBAN meestal gelijk. Tessaryn houdt de regels daardoor bij dezelfde rekening.', MENU_TIP],
      [{ title: 'Klantenservice van SNS', url: 'https://www.snsbank.nl/particulier/klantenservice.html' }]),
    guide('bunq', 'bunq', ['CSV', 'MT940', 'CAMT.053'], ['bunq-app'],
      'In de bunq-app exporteer je een rekeningoverzicht als CSV, MT940 of CAMT.053.',
      ['Open de bunq-app en kies de rekening.', 'Kies Rekeningoverzicht of Export.', 'Kies de periode en het formaat CSV.', 'Zet het bestand op je pc en laad het in bij Banktransacties.'],
      ['Kies geen PDF: dat is een afschrift om te lezen, niet om in te laden.', MENU_TIP],
      [{ title: 'Hulp van bunq', url: 'https://www.bunq.com/help' }]),
    guide('triodos', 'Triodos Bank', ['CSV', 'MT940', 'CAMT.053'], ['Internet Bankieren (website)'],
      'Triodos Bank biedt transacties aan als CSV, MT940 of CAMT.053 in Internet Bankieren.',
      ['Log in op Internet Bankieren van Triodos Bank.', 'Kies bij de rekening Transacties downloaden.', 'Kies de periode en het formaat CSV.', 'Laad het bestand in bij Banktransacties.'],
      [MENU_TIP],
      [{ title: 'Klantenservice van Triodos Bank', url: 'https://www.triodos.nl/klantenservice' }]),
    guide('revolut', 'Revolut', ['CSV', 'XLSX'], ['Revolut-app', 'Revolut-website'],
      'In Revolut vraag je een rekeningoverzicht als Excel of CSV aan.',
      ['Open de app en kies de rekening in euro.', 'Kies Afschriften en het formaat Excel.', 'Kies de periode en download het bestand.', 'Laad het bestand in bij Banktransacties en kies zo nodig het werkblad.'],
      ['Tessaryn verwerkt bedragen in euro. Exporteer rekeningen in andere valuta apart en controleer ze.', MENU_TIP],
      [{ title: 'Hulp van Revolut', url: 'https://www.revolut.com/nl-NL/help/' }]),
    guide('n26', 'N26', ['CSV'], ['N26-website', 'N26-app'],
      'N26 levert een CSV-export van je transacties.',
      ['Log in op de website of open de app van N26.', 'Kies Downloads of Afschriften.', 'Kies Transacties als CSV en de periode.', 'Laad het bestand in bij Banktransacties.'],
      [MENU_TIP],
      [{ title: 'Hulp van N26', url: 'https://support.n26.com/nl-nl' }]),
    guide('van-lanschot-kempen', 'Van Lanschot Kempen', ['CSV', 'MT940', 'CAMT.053'], ['Online bankieren (website)'],
      'Bij Van Lanschot Kempen download je transacties in online bankieren.',
      ['Log in op online bankieren.', 'Open de rekening en kies de transacties.', 'Kies Downloaden, de periode en een formaat zoals CSV of CAMT.053.', 'Laad het bestand in bij Banktransacties.'],
      ['Deze bank staat niet op de lijst die Tessaryn zelf opent: de uitlegpagina hieronder opent je browser dus niet vanuit Tessaryn. Zoek hem op via de website van de bank.', MENU_TIP],
      [{ title: 'Contact met Van Lanschot Kempen', url: 'https://www.vanlanschotkempen.com/nl-nl/contact' }]),
    guide('handelsbanken', 'Handelsbanken', ['CSV', 'MT940'], ['Internetbankieren (website)'],
      'Bij Handelsbanken exporteer je transacties in internetbankieren.',
      ['Log in op internetbankieren van Handelsbanken.', 'Kies de rekening en de transacties.', 'Exporteer de periode als CSV of MT940.', 'Laad het bestand in bij Banktransacties.'],
      ['Deze bank staat niet op de lijst die Tessaryn zelf opent. Zoek de uitleg zo nodig op via de website van de bank.', MENU_TIP],
      [{ title: 'Contact met Handelsbanken', url: 'https://www.handelsbanken.nl/nl/contact' }]),
    guide('wise', 'Wise', ['CSV', 'XLSX', 'CAMT.053', 'MT940'], ['Wise-website', 'Wise-app'],
      'Wise maakt per valuta-saldo een afschrift als CSV, Excel, CAMT.053 of MT940.',
      ['Log in op de website van Wise.', 'Kies je euro-saldo en daarna Afschriften.', 'Kies de periode en het formaat CSV of CAMT.053.', 'Laad het bestand in bij Banktransacties.'],
      ['Exporteer alleen je euro-saldo; Tessaryn verwerkt bedragen in euro.', 'Deze bank staat niet op de lijst die Tessaryn zelf opent. Zoek de uitleg zo nodig op via de website van Wise.'],
      [{ title: 'Hulp van Wise', url: 'https://wise.com/help/' }]),
  ];

  const categories = [
    { id: 'beginnen', label: 'Beginnen & rondleiding' },
    { id: 'plannen', label: 'Inkomsten & betaalplanning' },
    { id: 'schulden', label: 'Schulden & aflossen' },
    { id: 'bankimport', label: 'Bankbestanden & transacties' },
    { id: 'bankexport', label: 'Exporteren per bank' },
    { id: 'veiligheid', label: 'Accounts, privacy & back-ups' },
    { id: 'gezin', label: 'Gezin & Junior' },
    { id: 'problemen', label: 'Problemen oplossen' },
  ];

  // The articles about the extension modules close the list.
  const isModule = (a) => a.id.startsWith('uitbreiding-');
  const ordered = articles.filter((a) => !isModule(a)).concat(articles.filter(isModule));

  function deepFreeze(value) {
    if (value && typeof value === 'object' && !Object.isFrozen(value)) {
      Object.freeze(value);
      for (const key of Object.keys(value)) deepFreeze(value[key]);
    }
    return value;
  }

  globalThis.TessarynSupportContent = deepFreeze({
    verifiedAt: '2026-11-05',
    categories,
    articles: ordered,
    bankGuides,
  });
})();
