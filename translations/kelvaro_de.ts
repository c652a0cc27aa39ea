<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AlertDelivery</name>
    <message numerus="yes">
        <source>Alert command cannot keep up: %n alerts not handed to it</source>
        <translation>
            <numerusform>Der Warnbefehl kommt nicht nach: %n Warnung nicht übergeben</numerusform>
            <numerusform>Der Warnbefehl kommt nicht nach: %n Warnungen nicht übergeben</numerusform>
        </translation>
    </message>
    <message>
        <source>Alert command %1 killed after %2 s</source>
        <translation>Warnbefehl %1 nach %2 s abgebrochen</translation>
    </message>
    <message>
        <source>Alert command %1 crashed</source>
        <translation>Warnbefehl %1 abgestürzt</translation>
    </message>
    <message>
        <source>Alert command %1 ended with status %2</source>
        <translation>Warnbefehl %1 endete mit Status %2</translation>
    </message>
    <message>
        <source>Alert command %1 could not be started: %2</source>
        <translation>Warnbefehl %1 konnte nicht gestartet werden: %2</translation>
    </message>
    <message>
        <source>The command ends in a backslash that escapes nothing.</source>
        <translation>Der Befehl endet mit einem Backslash, der nichts maskiert.</translation>
    </message>
    <message>
        <source>A single quote in the command is not closed.</source>
        <translation>Ein einfaches Anführungszeichen im Befehl wird nicht geschlossen.</translation>
    </message>
    <message>
        <source>A double quote in the command is not closed.</source>
        <translation>Ein doppeltes Anführungszeichen im Befehl wird nicht geschlossen.</translation>
    </message>
</context>
<context>
    <name>Alerts</name>
    <message>
        <source>Node silent</source>
        <translation>Knoten stumm</translation>
    </message>
    <message>
        <source>Low supply voltage</source>
        <translation>Niedrige Versorgungsspannung</translation>
    </message>
    <message>
        <source>Node back after being lost</source>
        <translation>Knoten nach Verlust zurück</translation>
    </message>
    <message>
        <source>Node changed parent</source>
        <translation>Knoten hat den Elternknoten gewechselt</translation>
    </message>
    <message>
        <source>New node joined</source>
        <translation>Neuer Knoten beigetreten</translation>
    </message>
    <message>
        <source>Router lost all its children</source>
        <translation>Router hat alle Kindknoten verloren</translation>
    </message>
    <message>
        <source>Dongle lost</source>
        <translation>Dongle verloren</translation>
    </message>
    <message>
        <source>No packets</source>
        <translation>Keine Pakete</translation>
    </message>
    <message>
        <source>Log not written</source>
        <translation>Protokoll nicht geschrieben</translation>
    </message>
    <message>
        <source>Broker unreachable</source>
        <translation>Broker nicht erreichbar</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>joined under %1</source>
        <translation>unter %1 beigetreten</translation>
    </message>
    <message>
        <source>back after %1 silent</source>
        <translation>zurück nach %1 Stille</translation>
    </message>
    <message>
        <source>supply %1, below %2 V</source>
        <translation>Versorgung %1, unter %2 V</translation>
    </message>
    <message>
        <source>moved from %1 to %2</source>
        <translation>von %1 zu %2 gewechselt</translation>
    </message>
    <message>
        <source>no children left</source>
        <translation>keine Kindknoten mehr</translation>
    </message>
    <message>
        <source>silent for %1</source>
        <translation>seit %1 stumm</translation>
    </message>
    <message>
        <source>no packet for %1</source>
        <translation>seit %1 kein Paket</translation>
    </message>
    <message>
        <source>the line to the dongle was lost</source>
        <translation>die Verbindung zum Dongle ist abgerissen</translation>
    </message>
</context>
<context>
    <name>AlertsDock</name>
    <message>
        <source>Alerts</source>
        <translation>Warnungen</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Rule</source>
        <translation>Regel</translation>
    </message>
    <message>
        <source>Node</source>
        <translation>Knoten</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>E&amp;xport CSV...</source>
        <translation>CSV e&amp;xportieren...</translation>
    </message>
    <message>
        <source>(replayed) %1</source>
        <translation>(wiedergegeben) %1</translation>
    </message>
    <message>
        <source>Export alerts</source>
        <translation>Warnungen exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>This monitor</source>
        <translation>Dieser Monitor</translation>
    </message>
</context>
<context>
    <name>AlertsPage</name>
    <message>
        <source>Alerts</source>
        <translation>Warnungen</translation>
    </message>
    <message>
        <source>the removal interval</source>
        <translation>das Entfernungsintervall</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source> V</source>
        <translation> V</translation>
    </message>
    <message>
        <source> min</source>
        <translation> min</translation>
    </message>
    <message>
        <source>Show live alerts as desktop notifications</source>
        <translation>Warnungen der laufenden Erfassung als Desktop-Benachrichtigungen anzeigen</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keiner</translation>
    </message>
    <message>
        <source>Node silent longer than:</source>
        <translation>Knoten stumm länger als:</translation>
    </message>
    <message>
        <source>Supply voltage below:</source>
        <translation>Versorgungsspannung unter:</translation>
    </message>
    <message>
        <source>No packet while capturing for:</source>
        <translation>Kein Paket während der Erfassung seit:</translation>
    </message>
    <message>
        <source>Same alert for a node again after:</source>
        <translation>Dieselbe Warnung für einen Knoten erneut nach:</translation>
    </message>
    <message>
        <source>Command:</source>
        <translation>Befehl:</translation>
    </message>
    <message>
        <source>Run for each live alert, with its time, rule, address, node name and text as separate arguments after the command&apos;s own. Words are split as a shell splits them (single or double quotes group), but no shell is involved; a command still running after 10 s is stopped.</source>
        <translation>Wird bei jeder Warnung der laufenden Erfassung ausgeführt, mit ihrer Zeit, Regel, Adresse, dem Knotennamen und dem Text als eigenen Argumenten nach denen des Befehls. Die Wörter werden wie in einer Shell getrennt (einfache oder doppelte Anführungszeichen fassen zusammen), es ist aber keine Shell beteiligt; ein Befehl, der nach 10 s noch läuft, wird beendet.</translation>
    </message>
</context>
<context>
    <name>BackfillClient</name>
    <message>
        <source>history: %1</source>
        <translation>Verlauf: %1</translation>
    </message>
    <message>
        <source>the site did not answer within %1 s</source>
        <translation>der Standort hat nicht innerhalb von %1 s geantwortet</translation>
    </message>
    <message numerus="yes">
        <source>%1; %n reading(s) back-filled</source>
        <translation>
            <numerusform>%1; %n Messwert nachgeladen</numerusform>
            <numerusform>%1; %n Messwerte nachgeladen</numerusform>
        </translation>
    </message>
    <message>
        <source>asked the site for %1 h</source>
        <translation>beim Standort %1 h angefragt</translation>
    </message>
    <message>
        <source>the site&apos;s reply was refused: %1</source>
        <translation>die Antwort des Standorts wurde abgelehnt: %1</translation>
    </message>
    <message>
        <source>the site refused: %1</source>
        <translation>der Standort hat abgelehnt: %1</translation>
    </message>
    <message>
        <source>the site&apos;s reply was refused: more than %1 chunks</source>
        <translation>die Antwort des Standorts wurde abgelehnt: mehr als %1 Teile</translation>
    </message>
    <message>
        <source>the site&apos;s reply was refused: a reading outside the span asked for</source>
        <translation>die Antwort des Standorts wurde abgelehnt: ein Messwert außerhalb der angefragten Zeitspanne</translation>
    </message>
    <message>
        <source>the site&apos;s reply was refused: more readings than the history keeps</source>
        <translation>die Antwort des Standorts wurde abgelehnt: mehr Messwerte, als der Verlauf hält</translation>
    </message>
    <message>
        <source>%1 h back-filled</source>
        <translation>%1 h nachgeladen</translation>
    </message>
    <message numerus="yes">
        <source>%n reading(s) arriving</source>
        <translation>
            <numerusform>%n Messwert kommt an</numerusform>
            <numerusform>%n Messwerte kommen an</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ChangeTableModel</name>
    <message>
        <source>%1 joined, %2 gone, %3 moved; %4 nodes changed parent %5 times</source>
        <translation>%1 beigetreten, %2 verschwunden, %3 umgezogen; %4 Knoten wechselten %5-mal den Elternknoten</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Änderung</translation>
    </message>
    <message>
        <source>Node</source>
        <translation>Knoten</translation>
    </message>
    <message>
        <source>Parent</source>
        <translation>Elternknoten</translation>
    </message>
    <message>
        <source>Changes</source>
        <translation>Wechsel</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Joined</source>
        <translation>Beigetreten</translation>
    </message>
    <message>
        <source>Gone</source>
        <translation>Verschwunden</translation>
    </message>
    <message>
        <source>Lost</source>
        <translation>Verloren</translation>
    </message>
    <message>
        <source>Parent changed</source>
        <translation>Elternknoten gewechselt</translation>
    </message>
    <message>
        <source>Parent changes</source>
        <translation>Elternwechsel</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 → %2</translation>
    </message>
</context>
<context>
    <name>CompareDock</name>
    <message>
        <source>What changed</source>
        <translation>Was sich geändert hat</translation>
    </message>
    <message>
        <source>Live against</source>
        <translation>Live verglichen mit vor</translation>
    </message>
    <message>
        <source> hours ago</source>
        <translation> Stunden</translation>
    </message>
    <message>
        <source>Compare</source>
        <translation>Vergleichen</translation>
    </message>
    <message>
        <source>Export CSV…</source>
        <translation>CSV exportieren…</translation>
    </message>
    <message>
        <source>Export JSON…</source>
        <translation>JSON exportieren…</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Bis</translation>
    </message>
    <message>
        <source>Export changes as CSV</source>
        <translation>Änderungen als CSV exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Export changes as JSON</source>
        <translation>Änderungen als JSON exportieren</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>JSON-Dateien (*.json)</translation>
    </message>
    <message>
        <source>(the logs end before To: compared with where they end)</source>
        <translation>(die Protokolle enden vor „Bis“: verglichen mit ihrem Ende)</translation>
    </message>
    <message>
        <source>Comparing…</source>
        <translation>Wird verglichen…</translation>
    </message>
    <message>
        <source>No report has come in yet.</source>
        <translation>Es ist noch keine Meldung eingegangen.</translation>
    </message>
</context>
<context>
    <name>IoHandler</name>
    <message>
        <source>Ping</source>
        <translation>Ping</translation>
    </message>
    <message>
        <source>Not able to send Ping
Check that dongle is connected.</source>
        <translation>Ping kann nicht gesendet werden
Prüfen Sie, ob der Dongle angeschlossen ist.</translation>
    </message>
</context>
<context>
    <name>LogFileCheck</name>
    <message>
        <source>%1 is a folder, not a log file.</source>
        <translation>%1 ist ein Ordner, keine Protokolldatei.</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>%1 is empty: it holds no packets to play.</source>
        <translation>%1 ist leer: Die Datei enthält keine Pakete zum Wiedergeben.</translation>
    </message>
    <message>
        <source>%1 is not a packet log: it holds binary data, not lines of text.</source>
        <translation>%1 ist kein Paketprotokoll: Die Datei enthält Binärdaten, keine Textzeilen.</translation>
    </message>
    <message>
        <source>%1 is not a packet log: none of its lines is a packet line (a time and the packet&apos;s bytes).</source>
        <translation>%1 ist kein Paketprotokoll: Keine ihrer Zeilen ist eine Paketzeile (eine Uhrzeit und die Bytes des Pakets).</translation>
    </message>
    <message>
        <source>a named pipe</source>
        <translation>eine benannte Pipe</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>ein Gerät</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>%1 is not a log file: it is %2, not a regular file.</source>
        <translation>%1 ist keine Protokolldatei: Es ist %2, keine gewöhnliche Datei.</translation>
    </message>
</context>
<context>
    <name>LogHandler</name>
    <message>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <source>a FIFO, not a regular file</source>
        <translation>ein FIFO, keine reguläre Datei</translation>
    </message>
    <message>
        <source>a device, not a regular file</source>
        <translation>ein Gerät, keine reguläre Datei</translation>
    </message>
    <message>
        <source>a socket, not a regular file</source>
        <translation>ein Socket, keine reguläre Datei</translation>
    </message>
    <message>
        <source>%1 of %2 bytes written</source>
        <translation>%1 von %2 Bytes geschrieben</translation>
    </message>
</context>
<context>
    <name>LogSet</name>
    <message>
        <source>%1 holds no packet log.</source>
        <translation>%1 enthält kein Paketprotokoll.</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n logs)</source>
        <translation>
            <numerusform>%1 (%n Protokoll)</numerusform>
            <numerusform>%1 (%n Protokolle)</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 cannot be read: %2.</source>
        <translation>%1 kann nicht gelesen werden: %2.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>ESC</source>
        <translation>ESC</translation>
    </message>
    <message>
        <source>ALT+RETURN</source>
        <translation>ALT+RETURN</translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>Select applicable COM port.</source>
        <translation>Passenden COM-Port wählen.</translation>
    </message>
    <message>
        <source>&amp;Capture</source>
        <translation>&amp;Erfassen</translation>
    </message>
    <message>
        <source>Start capturing data from COM port. (F5)</source>
        <translation>Datenerfassung am COM-Port starten. (F5)</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>Pause capturing data from the COM port. (F6)</source>
        <translation>Datenerfassung am COM-Port anhalten. (F6)</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Stoppen</translation>
    </message>
    <message>
        <source>Stop data capture/playback. (F4)</source>
        <translation>Datenerfassung/Wiedergabe beenden. (F4)</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>A&amp;ktualisieren</translation>
    </message>
    <message>
        <source>Refresh list of serial ports. (F7)</source>
        <translation>Liste der seriellen Ports aktualisieren. (F7)</translation>
    </message>
    <message>
        <source>&amp;File open</source>
        <translation>Datei ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Open log file for playback (F11)</source>
        <translation>Protokolldatei zur Wiedergabe öffnen (F11)</translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation>&amp;Protokoll</translation>
    </message>
    <message>
        <source>Start logging to file</source>
        <translation>Protokollierung in eine Datei starten</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Wiedergeben</translation>
    </message>
    <message>
        <source>Start playback of log file (F10)</source>
        <translation>Wiedergabe der Protokolldatei starten (F10)</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>Configuration (F8)</source>
        <translation>Konfiguration (F8)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Help information (F1)</source>
        <translation>Hilfe (F1)</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>About information (F9)</source>
        <translation>Über das Programm (F9)</translation>
    </message>
    <message>
        <source>&amp;ComPort</source>
        <translation>&amp;COM-Port</translation>
    </message>
    <message>
        <source>&amp;Playback</source>
        <translation>&amp;Wiedergabe</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>C&amp;lear graph</source>
        <translation>Graph &amp;leeren</translation>
    </message>
    <message>
        <source>Remove every node but the sink (while nothing is captured or played)</source>
        <translation>Alle Knoten außer der Senke entfernen (solange nichts erfasst oder wiedergegeben wird)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>E&amp;xportieren</translation>
    </message>
    <message>
        <source>Graph as &amp;PNG...</source>
        <translation>Graph als &amp;PNG...</translation>
    </message>
    <message>
        <source>Graph as &amp;SVG...</source>
        <translation>Graph als &amp;SVG...</translation>
    </message>
    <message>
        <source>Node list as &amp;CSV...</source>
        <translation>Knotenliste als &amp;CSV...</translation>
    </message>
    <message>
        <source>Node list as &amp;JSON...</source>
        <translation>Knotenliste als &amp;JSON...</translation>
    </message>
    <message>
        <source>Tree as Graphviz &amp;DOT...</source>
        <translation>Baum als Graphviz-&amp;DOT...</translation>
    </message>
    <message>
        <source>&amp;Import names…</source>
        <translation>Namen &amp;importieren…</translation>
    </message>
    <message>
        <source>Export &amp;names…</source>
        <translation>&amp;Namen exportieren…</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Node list</source>
        <translation>&amp;Knotenliste</translation>
    </message>
    <message>
        <source>Node &amp;details</source>
        <translation>Knoten&amp;details</translation>
    </message>
    <message>
        <source>&amp;Full screen</source>
        <translation>&amp;Vollbild</translation>
    </message>
    <message>
        <source>Log file</source>
        <translation>Protokolldatei</translation>
    </message>
    <message>
        <source>Log: %1</source>
        <translation>Protokoll: %1</translation>
    </message>
    <message>
        <source>Packets are written to %1</source>
        <translation>Pakete werden in %1 geschrieben</translation>
    </message>
    <message>
        <source>Start logging to file (while nothing is captured or played)</source>
        <translation>Protokollierung in eine Datei starten (solange nichts erfasst oder wiedergegeben wird)</translation>
    </message>
    <message>
        <source>&lt;p&gt;STOPPED&lt;/p&gt;</source>
        <translation>&lt;p&gt;GESTOPPT&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color:green; font-weight:bold&quot;&gt;ONLINE&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color:green; font-weight:bold&quot;&gt;AKTIV&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;color:blue; font-weight:bold&quot;&gt;PLAYBACK&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;color:blue; font-weight:bold&quot;&gt;WIEDERGABE&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Open COM Port</source>
        <translation>COM-Port öffnen</translation>
    </message>
    <message>
        <source>Not able to open </source>
        <translation>Öffnen nicht möglich: </translation>
    </message>
    <message>
        <source>Your user account may not use this serial device. On Linux, add it to the dialout group (sudo usermod -aG dialout $USER), then log out and log in again. Or give the dongle to whoever is logged in with a udev rule: kelvaro-cli udev-rule %1 prints one and says where it goes.</source>
        <translation>Ihr Benutzerkonto darf dieses serielle Gerät nicht verwenden. Nehmen Sie es unter Linux in die Gruppe dialout auf (sudo usermod -aG dialout $USER), melden Sie sich dann ab und wieder an. Oder überlassen Sie den Dongle mit einer udev-Regel dem jeweils angemeldeten Benutzer: kelvaro-cli udev-rule %1 gibt eine aus und sagt, wohin sie gehört.</translation>
    </message>
    <message>
        <source>The port is in use by another program. Close that program, then start the capture again. A dongle just plugged in may be probed by ModemManager for a few seconds; the rule that kelvaro-cli udev-rule %1 prints keeps it away.</source>
        <translation>Der Port wird von einem anderen Programm benutzt. Schließen Sie dieses Programm und starten Sie die Erfassung erneut. Einen gerade eingesteckten Dongle untersucht ModemManager womöglich einige Sekunden lang; die Regel, die kelvaro-cli udev-rule %1 ausgibt, hält ihn fern.</translation>
    </message>
    <message>
        <source>No serial port is listed.</source>
        <translation>Es ist kein serieller Port aufgeführt.</translation>
    </message>
    <message>
        <source>The device is not there; it may have been unplugged.</source>
        <translation>Das Gerät ist nicht vorhanden; vielleicht wurde es ausgesteckt.</translation>
    </message>
    <message>
        <source>This is not a serial device.</source>
        <translation>Dies ist kein serielles Gerät.</translation>
    </message>
    <message>
        <source>The system reports: %1.</source>
        <translation>Das System meldet: %1.</translation>
    </message>
    <message>
        <source>Not able to write the log file </source>
        <translation>Die Protokolldatei kann nicht geschrieben werden: </translation>
    </message>
    <message>
        <source>Nothing is logged until another log file is chosen. The system reports: %1.</source>
        <translation>Bis eine andere Protokolldatei gewählt ist, wird nichts protokolliert. Das System meldet: %1.</translation>
    </message>
    <message>
        <source>Close COM Port</source>
        <translation>COM-Port schließen</translation>
    </message>
    <message>
        <source>Not able to close COM port</source>
        <translation>COM-Port kann nicht geschlossen werden</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>Refresh COM port</source>
        <translation>COM-Port aktualisieren</translation>
    </message>
    <message>
        <source>Not able to refresh COM Port</source>
        <translation>COM-Port kann nicht aktualisiert werden</translation>
    </message>
    <message>
        <source>Packets: %1</source>
        <translation>Pakete: %1</translation>
    </message>
    <message>
        <source>&apos;Last packet:&apos; hh:mm:ss</source>
        <translation>&apos;Letztes Paket:&apos; hh:mm:ss</translation>
    </message>
    <message>
        <source>Collecting data</source>
        <translation>Daten werden erfasst</translation>
    </message>
    <message>
        <source>Profile: &lt;b&gt;</source>
        <translation>Profil: &lt;b&gt;</translation>
    </message>
    <message>
        <source>Connected but no response</source>
        <translation>Verbunden, aber keine Antwort</translation>
    </message>
    <message>
        <source>Open log file</source>
        <translation>Protokolldatei öffnen</translation>
    </message>
    <message>
        <source>Log Files (*.log)</source>
        <translation>Protokolldateien (*.log)</translation>
    </message>
    <message>
        <source>the user&apos;s guide</source>
        <translation>das Benutzerhandbuch</translation>
    </message>
    <message>
        <source>&lt;h3&gt;File not found!&lt;/h3&gt;&lt;p&gt;</source>
        <translation>&lt;h3&gt;Datei nicht gefunden!&lt;/h3&gt;&lt;p&gt;</translation>
    </message>
    <message>
        <source>About ZigBee Kelvaro</source>
        <translation>Über ZigBee Kelvaro</translation>
    </message>
    <message>
        <source>the web site</source>
        <translation>die Website</translation>
    </message>
    <message>
        <source>Nothing to open it with</source>
        <translation>Kein Programm zum Öffnen</translation>
    </message>
    <message>
        <source>No program on this computer could open %1. Open it yourself:
%2</source>
        <translation>Kein Programm auf diesem Computer konnte %1 öffnen. Bitte selbst öffnen:
%2</translation>
    </message>
    <message>
        <source>Choose the dongle</source>
        <translation>Dongle wählen</translation>
    </message>
    <message>
        <source>Several USB serial devices are plugged in.
Which one is the network&apos;s dongle?</source>
        <translation>Mehrere serielle USB-Geräte sind eingesteckt.
Welches davon ist der Dongle des Netzes?</translation>
    </message>
    <message>
        <source>Log not written: %1</source>
        <translation>Protokoll nicht geschrieben: %1</translation>
    </message>
    <message>
        <source>The capture goes on. Once the log can be written again, a comment line in it marks the gap and counts the packets not written.</source>
        <translation>Die Erfassung läuft weiter. Sobald das Protokoll wieder geschrieben werden kann, markiert eine Kommentarzeile darin die Lücke und zählt die nicht geschriebenen Pakete.</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Export graph as PNG</source>
        <translation>Graph als PNG exportieren</translation>
    </message>
    <message>
        <source>Pixels per unit of the drawing:</source>
        <translation>Pixel je Einheit der Zeichnung:</translation>
    </message>
    <message>
        <source>PNG pictures (*.png)</source>
        <translation>PNG-Bilder (*.png)</translation>
    </message>
    <message>
        <source>The graph is too large for a picture at %1 pixels per unit.</source>
        <translation>Der Graph ist zu groß für ein Bild mit %1 Pixeln je Einheit.</translation>
    </message>
    <message>
        <source>Export graph as SVG</source>
        <translation>Graph als SVG exportieren</translation>
    </message>
    <message>
        <source>SVG drawings (*.svg)</source>
        <translation>SVG-Zeichnungen (*.svg)</translation>
    </message>
    <message>
        <source>Could not draw the graph: %1</source>
        <translation>Der Graph konnte nicht gezeichnet werden: %1</translation>
    </message>
    <message>
        <source>Export node list as CSV</source>
        <translation>Knotenliste als CSV exportieren</translation>
    </message>
    <message>
        <source>CSV tables (*.csv)</source>
        <translation>CSV-Tabellen (*.csv)</translation>
    </message>
    <message>
        <source>Export node list as JSON</source>
        <translation>Knotenliste als JSON exportieren</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>JSON-Dateien (*.json)</translation>
    </message>
    <message>
        <source>Export tree as Graphviz DOT</source>
        <translation>Baum als Graphviz-DOT exportieren</translation>
    </message>
    <message>
        <source>Graphviz files (*.dot *.gv)</source>
        <translation>Graphviz-Dateien (*.dot *.gv)</translation>
    </message>
    <message>
        <source>Import names</source>
        <translation>Namen importieren</translation>
    </message>
    <message>
        <source>CSV tables (*.csv);;All files (*)</source>
        <translation>CSV-Tabellen (*.csv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Could not read %1: %2</source>
        <translation>%1 konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Line %1 of %2: %3.
No name was changed.</source>
        <translation>Zeile %1 von %2: %3.
Kein Name wurde geändert.</translation>
    </message>
    <message>
        <source>Export names</source>
        <translation>Namen exportieren</translation>
    </message>
    <message>
        <source>%1 toolbar</source>
        <translation>Werkzeugleiste %1</translation>
    </message>
    <message>
        <source>Serial port</source>
        <translation>Serieller Port</translation>
    </message>
    <message>
        <source>&amp;Recent logs</source>
        <translation>&amp;Letzte Protokolle</translation>
    </message>
    <message>
        <source>&amp;Alerts</source>
        <translation>&amp;Warnungen</translation>
    </message>
    <message>
        <source>&amp;Colours</source>
        <translation>&amp;Farben</translation>
    </message>
    <message>
        <source>Clear l&amp;ost nodes</source>
        <translation>Verl&amp;orene Knoten entfernen</translation>
    </message>
    <message>
        <source>Follow the desk&amp;top</source>
        <translation>Wie der Desk&amp;top</translation>
    </message>
    <message>
        <source>&amp;Light</source>
        <translation>&amp;Hell</translation>
    </message>
    <message>
        <source>&amp;Dark</source>
        <translation>&amp;Dunkel</translation>
    </message>
    <message>
        <source>Capture state</source>
        <translation>Erfassungszustand</translation>
    </message>
    <message>
        <source>&lt;p style=&quot;font-weight:bold&quot;&gt;PLAYBACK&lt;/p&gt;</source>
        <translation>&lt;p style=&quot;font-weight:bold&quot;&gt;WIEDERGABE&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Packets</source>
        <translation>Pakete</translation>
    </message>
    <message>
        <source>Last packet</source>
        <translation>Letztes Paket</translation>
    </message>
    <message>
        <source>Stack profile</source>
        <translation>Stack-Profil</translation>
    </message>
    <message>
        <source>Profile: &lt;b&gt;ZigBee PRO(2)&lt;/b&gt;</source>
        <translation>Profil: &lt;b&gt;ZigBee PRO(2)&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Log alert</source>
        <translation>Protokollwarnung</translation>
    </message>
    <message>
        <source>Indexing %p%</source>
        <translation>Indizierung %p%</translation>
    </message>
    <message>
        <source>Log indexing progress</source>
        <translation>Fortschritt der Protokollindizierung</translation>
    </message>
    <message>
        <source>A capture is running. Stop it before you open a log.</source>
        <translation>Eine Erfassung läuft. Beenden Sie sie, bevor Sie ein Protokoll öffnen.</translation>
    </message>
    <message>
        <source>This file cannot be played.</source>
        <translation>Diese Datei kann nicht wiedergegeben werden.</translation>
    </message>
    <message>
        <source>&amp;%1 %2</source>
        <translation>&amp;%1 %2</translation>
    </message>
    <message>
        <source>No logs opened yet</source>
        <translation>Noch keine Protokolle geöffnet</translation>
    </message>
    <message>
        <source>Metrics not served: %1</source>
        <translation>Metriken nicht bereitgestellt: %1</translation>
    </message>
    <message>
        <source>History not kept: %1</source>
        <translation>Verlauf wird nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>History not written: %1</source>
        <translation>Verlauf nicht geschrieben: %1</translation>
    </message>
    <message>
        <source>History written again; readings lost in the gap: %1</source>
        <translation>Verlauf wird wieder geschrieben; in der Lücke verlorene Messwerte: %1</translation>
    </message>
    <message>
        <source>&amp;Watch remote sites…</source>
        <translation>Entfernte &amp;Standorte beobachten…</translation>
    </message>
    <message>
        <source>Watch the networks other monitors publish to an MQTT broker, each in a tab</source>
        <translation>Die Netze beobachten, die andere Monitore an einen MQTT-Broker veröffentlichen, jedes in einem Reiter</translation>
    </message>
    <message>
        <source>Remote site</source>
        <translation>Entfernter Standort</translation>
    </message>
    <message>
        <source>Networks</source>
        <translation>Netze</translation>
    </message>
    <message>
        <source>This monitor</source>
        <translation>Dieser Monitor</translation>
    </message>
    <message>
        <source>The network this monitor captures or plays</source>
        <translation>Das Netz, das dieser Monitor erfasst oder wiedergibt</translation>
    </message>
    <message>
        <source>Network graph of %1</source>
        <translation>Netzgraph von %1</translation>
    </message>
    <message>
        <source>%1, watched through %2: %3</source>
        <translation>%1, beobachtet über %2: %3</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Remote site %1: %2</source>
        <translation>Entfernter Standort %1: %2</translation>
    </message>
    <message>
        <source>Open log f&amp;older…</source>
        <translation>Protokoll&amp;ordner öffnen…</translation>
    </message>
    <message>
        <source>Play every log in a folder as one timeline, day after day</source>
        <translation>Alle Protokolle eines Ordners als eine Zeitleiste wiedergeben, Tag für Tag</translation>
    </message>
    <message>
        <source>&amp;What changed…</source>
        <translation>Was hat sich &amp;geändert…</translation>
    </message>
    <message>
        <source>Open a folder of logs</source>
        <translation>Einen Ordner mit Protokollen öffnen</translation>
    </message>
    <message>
        <source>None of these files can be played.</source>
        <translation>Keine dieser Dateien kann wiedergegeben werden.</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) passed over: not packet logs.</source>
        <translation>
            <numerusform>%n Datei übergangen: kein Paketprotokoll.</numerusform>
            <numerusform>%n Dateien übergangen: keine Paketprotokolle.</numerusform>
        </translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Stop indexing the logs: seeks then replay them from their start</source>
        <translation>Die Indizierung der Protokolle anhalten: Sprünge spielen sie dann von ihrem Anfang an ab</translation>
    </message>
    <message>
        <source>Alert command not run: %1</source>
        <translation>Warnbefehl nicht ausgeführt: %1</translation>
    </message>
</context>
<context>
    <name>MomentComparison</name>
    <message>
        <source>There are no logs to compare.</source>
        <translation>Es gibt keine Protokolle zum Vergleichen.</translation>
    </message>
    <message>
        <source>The first moment must come before the second.</source>
        <translation>Der erste Zeitpunkt muss vor dem zweiten liegen.</translation>
    </message>
</context>
<context>
    <name>NameEntry</name>
    <message>
        <source>Rename node</source>
        <translation>Knoten umbenennen</translation>
    </message>
    <message>
        <source>Names are at most %1 characters; the name was not changed.</source>
        <translation>Namen haben höchstens %1 Zeichen; der Name wurde nicht geändert.</translation>
    </message>
</context>
<context>
    <name>NamesImport</name>
    <message>
        <source>a quoted field is not closed properly</source>
        <translation>ein Feld in Anführungszeichen ist nicht richtig abgeschlossen</translation>
    </message>
    <message>
        <source>%1 fields where an address and a name belong</source>
        <translation>%1 Felder, wo eine Adresse und ein Name hingehören</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a short address</source>
        <translation>„%1“ ist keine kurze Adresse</translation>
    </message>
    <message>
        <source>%1 is named twice</source>
        <translation>%1 ist zweimal benannt</translation>
    </message>
    <message>
        <source>the name of %1 has %2 characters; names are at most %3</source>
        <translation>der Name von %1 hat %2 Zeichen; Namen haben höchstens %3</translation>
    </message>
</context>
<context>
    <name>NetworkView</name>
    <message>
        <source>Rename node</source>
        <translation>Knoten umbenennen</translation>
    </message>
    <message>
        <source>Name of node %1 (empty clears it):</source>
        <translation>Name von Knoten %1 (leer löscht ihn):</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>Umbenennen…</translation>
    </message>
    <message>
        <source>Focus subtree</source>
        <translation>Teilbaum fokussieren</translation>
    </message>
    <message>
        <source>Unpin</source>
        <translation>Lösen</translation>
    </message>
    <message>
        <source>Expand</source>
        <translation>Aufklappen</translation>
    </message>
    <message>
        <source>Collapse</source>
        <translation>Zuklappen</translation>
    </message>
    <message>
        <source>Unpin all</source>
        <translation>Alle lösen</translation>
    </message>
    <message>
        <source>End focus</source>
        <translation>Fokus beenden</translation>
    </message>
    <message>
        <source>This is the Sink node connected to the PC
         Solid gray color with black outline indicate that the dongle is not connected or not responding.
         Solid red color with black outline means that the dongle is connected and the COM port is open.
         Solid grey color with red outline indicate the the dongle is connected but the COM port is not open.</source>
        <translation>Dies ist der Senkenknoten, der mit dem PC verbunden ist
         Grau gefüllt mit schwarzem Rand: Der Dongle ist nicht angeschlossen oder antwortet nicht.
         Rot gefüllt mit schwarzem Rand: Der Dongle ist angeschlossen und der COM-Port ist offen.
         Grau gefüllt mit rotem Rand: Der Dongle ist angeschlossen, aber der COM-Port ist nicht offen.</translation>
    </message>
    <message>
        <source>Sensor node defined as Router and Source.</source>
        <translation>Sensorknoten, als Router und Quelle eingerichtet.</translation>
    </message>
    <message>
        <source>Sensor node defined as a Source.</source>
        <translation>Sensorknoten, als Quelle eingerichtet.</translation>
    </message>
    <message>
        <source>F&amp;it network</source>
        <translation>Netz &amp;einpassen</translation>
    </message>
    <message>
        <source>Network graph</source>
        <translation>Netzgraph</translation>
    </message>
    <message>
        <source>Arrow keys walk to the parent, the first child and the siblings; + and - zoom, F fits the network</source>
        <translation>Die Pfeiltasten gehen zum Elternknoten, zum ersten Kindknoten und zu den Geschwistern; + und - zoomen, F passt das Netz ein</translation>
    </message>
    <message>
        <source>Selected node %1</source>
        <translation>Gewählter Knoten %1</translation>
    </message>
    <message>
        <source>Clear lost node</source>
        <translation>Verlorenen Knoten entfernen</translation>
    </message>
    <message>
        <source>Clear lost nodes</source>
        <translation>Verlorene Knoten entfernen</translation>
    </message>
</context>
<context>
    <name>Node</name>
    <message>
        <source>SINK
NOT CONN.</source>
        <translation>SENKE
GETRENNT</translation>
    </message>
    <message>
        <source>SINK
RX</source>
        <translation>SENKE
RX</translation>
    </message>
    <message>
        <source>SINK
IDLE</source>
        <translation>SENKE
RUHT</translation>
    </message>
    <message>
        <source>SINK
NO RESP.</source>
        <translation>SENKE
STUMM</translation>
    </message>
</context>
<context>
    <name>NodeDetailsDock</name>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Parent</source>
        <translation>Elternknoten</translation>
    </message>
    <message>
        <source>Depth</source>
        <translation>Tiefe</translation>
    </message>
    <message>
        <source>First report</source>
        <translation>Erste Meldung</translation>
    </message>
    <message>
        <source>Last report</source>
        <translation>Letzte Meldung</translation>
    </message>
    <message>
        <source>Reports</source>
        <translation>Meldungen</translation>
    </message>
    <message>
        <source>Parent changes</source>
        <translation>Elternwechsel</translation>
    </message>
    <message>
        <source>Node details</source>
        <translation>Knotendetails</translation>
    </message>
    <message>
        <source>Pick a node in the list or the graph to see its readings over time.</source>
        <translation>Wählen Sie einen Knoten in der Liste oder im Graphen, um seine Messwerte im Zeitverlauf zu sehen.</translation>
    </message>
    <message>
        <source>Readings</source>
        <translation>Messwerte</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>°C</source>
        <translation>°C</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>Spannung</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>&amp;Temperature</source>
        <translation>&amp;Temperatur</translation>
    </message>
    <message>
        <source>&amp;Voltage</source>
        <translation>&amp;Spannung</translation>
    </message>
    <message>
        <source>No node picked</source>
        <translation>Kein Knoten gewählt</translation>
    </message>
    <message>
        <source>Gone from the network</source>
        <translation>Nicht mehr im Netz</translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation>%1: %2 → %3</translation>
    </message>
    <message>
        <source>The readings cannot be drawn: %1</source>
        <translation>Die Messwerte können nicht gezeichnet werden: %1</translation>
    </message>
    <message>
        <source>Last hour</source>
        <translation>Letzte Stunde</translation>
    </message>
    <message>
        <source>Last 24 hours</source>
        <translation>Letzte 24 Stunden</translation>
    </message>
    <message>
        <source>Last 7 days</source>
        <translation>Letzte 7 Tage</translation>
    </message>
    <message>
        <source>Last 30 days</source>
        <translation>Letzte 30 Tage</translation>
    </message>
    <message>
        <source>Everything kept</source>
        <translation>Alles Gespeicherte</translation>
    </message>
    <message>
        <source>&amp;Show:</source>
        <translation>&amp;Zeigen:</translation>
    </message>
    <message>
        <source>Time shown in the charts</source>
        <translation>In den Diagrammen gezeigte Zeit</translation>
    </message>
    <message>
        <source>%1: parent %2 → %3</source>
        <translation>%1: Elternknoten %2 → %3</translation>
    </message>
</context>
<context>
    <name>NodeListDock</name>
    <message>
        <source>Nodes</source>
        <translation>Knoten</translation>
    </message>
    <message>
        <source>Find by address or name</source>
        <translation>Nach Adresse oder Name suchen</translation>
    </message>
    <message>
        <source>Find nodes</source>
        <translation>Knoten suchen</translation>
    </message>
    <message>
        <source>Node list</source>
        <translation>Knotenliste</translation>
    </message>
    <message>
        <source>Every node of the network, one per row; Ctrl+Up and Ctrl+Down sort by the current column</source>
        <translation>Jeder Knoten des Netzes, einer je Zeile; Strg+Auf und Strg+Ab sortieren nach der aktuellen Spalte</translation>
    </message>
    <message>
        <source>Recently lost</source>
        <translation>Verloren</translation>
    </message>
    <message>
        <source>The nodes removed or lost in this session, the latest first</source>
        <translation>Die in dieser Sitzung entfernten oder verlorenen Knoten, die neuesten zuerst</translation>
    </message>
    <message>
        <source>All nodes</source>
        <translation>Alle Knoten</translation>
    </message>
</context>
<context>
    <name>NodeListModel</name>
    <message>
        <source>Sink</source>
        <translation>Senke</translation>
    </message>
    <message>
        <source>Router</source>
        <translation>Router</translation>
    </message>
    <message>
        <source>Router (not heard)</source>
        <translation>Router (nicht gehört)</translation>
    </message>
    <message>
        <source>Sensor</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Parent</source>
        <translation>Elternknoten</translation>
    </message>
    <message>
        <source>Depth</source>
        <translation>Tiefe</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>Spannung</translation>
    </message>
    <message>
        <source>Last report</source>
        <translation>Letzte Meldung</translation>
    </message>
    <message>
        <source>Age (s)</source>
        <translation>Alter (s)</translation>
    </message>
    <message>
        <source>Reports</source>
        <translation>Meldungen</translation>
    </message>
    <message>
        <source>Parent changes</source>
        <translation>Elternwechsel</translation>
    </message>
    <message>
        <source>%1 (lost)</source>
        <translation>%1 (verloren)</translation>
    </message>
</context>
<context>
    <name>PlaybackBar</name>
    <message numerus="yes">
        <source>%n d %1</source>
        <translation>
            <numerusform>%n Tag %1</numerusform>
            <numerusform>%n Tage %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Einzelschritt</translation>
    </message>
    <message>
        <source>Play the next report and pause</source>
        <translation>Die nächste Meldung wiedergeben und anhalten</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>Playback speed</source>
        <translation>Wiedergabegeschwindigkeit</translation>
    </message>
    <message>
        <source>%1×</source>
        <translation>%1×</translation>
    </message>
    <message>
        <source>As fast as possible</source>
        <translation>So schnell wie möglich</translation>
    </message>
    <message>
        <source>Logged time</source>
        <translation>Protokollierte Zeit</translation>
    </message>
    <message>
        <source>Timeline</source>
        <translation>Zeitleiste</translation>
    </message>
    <message>
        <source>Drag or click to show the network as it was then</source>
        <translation>Ziehen oder klicken, um das Netz so zu zeigen, wie es damals war</translation>
    </message>
    <message>
        <source>End and length of the log</source>
        <translation>Ende und Länge des Protokolls</translation>
    </message>
    <message>
        <source>Log file played</source>
        <translation>Wiedergegebene Protokolldatei</translation>
    </message>
    <message>
        <source>/ %1 (%2)</source>
        <translation>/ %1 (%2)</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Wiedergeben</translation>
    </message>
    <message>
        <source>Pause the playback</source>
        <translation>Die Wiedergabe anhalten</translation>
    </message>
    <message>
        <source>Play the log on</source>
        <translation>Das Protokoll weiter wiedergeben</translation>
    </message>
    <message numerus="yes">
        <source>%1
… %n more …
%2</source>
        <translation>
            <numerusform>%1
… %n weiterer …
%2</numerusform>
            <numerusform>%1
… %n weitere …
%2</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PublishingPage</name>
    <message>
        <source>Publishing to an MQTT broker</source>
        <translation>Veröffentlichen an einen MQTT-Broker</translation>
    </message>
    <message>
        <source>Broker URL:</source>
        <translation>Broker-URL:</translation>
    </message>
    <message>
        <source>Topic prefix:</source>
        <translation>Themenpräfix:</translation>
    </message>
    <message>
        <source>Monitor id:</source>
        <translation>Monitor-Kennung:</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Benutzer:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>CA file:</source>
        <translation>CA-Datei:</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Home Assistant discovery</source>
        <translation>Erkennung durch Home Assistant</translation>
    </message>
    <message>
        <source>off (mqtt://host:1883 or mqtts://host:8883)</source>
        <translation>aus (mqtt://host:1883 oder mqtts://host:8883)</translation>
    </message>
    <message>
        <source>Empty: the window publishes nothing.</source>
        <translation>Leer: Das Fenster veröffentlicht nichts.</translation>
    </message>
    <message>
        <source>host name and dongle serial number</source>
        <translation>Hostname und Seriennummer des Dongles</translation>
    </message>
    <message>
        <source>the system&apos;s certificates</source>
        <translation>die Zertifikate des Systems</translation>
    </message>
    <message>
        <source>Announces a temperature and a voltage sensor for every node, so that the nodes appear in Home Assistant by themselves.</source>
        <translation>Meldet für jeden Knoten einen Temperatur- und einen Spannungssensor an, sodass die Knoten von selbst in Home Assistant erscheinen.</translation>
    </message>
    <message>
        <source>stored; type to replace</source>
        <translation>gespeichert; zum Ersetzen tippen</translation>
    </message>
    <message>
        <source>CA certificate</source>
        <translation>CA-Zertifikat</translation>
    </message>
    <message>
        <source>Certificates (*.crt *.pem);;All files (*)</source>
        <translation>Zertifikate (*.crt *.pem);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Site name:</source>
        <translation>Name des Standorts:</translation>
    </message>
    <message>
        <source>the monitor id</source>
        <translation>die Monitor-Kennung</translation>
    </message>
    <message>
        <source>The name under which other monitors list this site.</source>
        <translation>Der Name, unter dem andere Monitore diesen Standort aufführen.</translation>
    </message>
    <message>
        <source>The topic prefix cannot start with $, hold + or #, control characters, or make topics longer than 65535 bytes.</source>
        <translation>Das Themenpräfix darf nicht mit $ beginnen, weder + noch # oder Steuerzeichen enthalten und keine Themen länger als 65535 Byte ergeben.</translation>
    </message>
    <message>
        <source>The monitor id cannot start with $, hold + or #, control characters, or make topics longer than 65535 bytes.</source>
        <translation>Die Monitor-Kennung darf nicht mit $ beginnen, weder + noch # oder Steuerzeichen enthalten und keine Themen länger als 65535 Byte ergeben.</translation>
    </message>
    <message>
        <source>The topic prefix and monitor id make topics longer than 65535 bytes.</source>
        <translation>Themenpräfix und Monitor-Kennung ergeben Themen, die länger als 65535 Byte sind.</translation>
    </message>
</context>
<context>
    <name>QMessageBox</name>
    <message>
        <source>&lt;span style=&quot;font-size:10pt&quot;&gt;Orvitek&lt;/span&gt;&lt;br&gt;&lt;br&gt;&lt;h3&gt;ZigBee Kelvaro Ver. %1&lt;/h3&gt;&lt;p&gt;Orvitek wrote this monitor for the customers of its wireless sensor kits. We make ZigBee radio dongles, sensor nodes and the tools that bring them to life, and we help with networks of every size. Find our products, guides and news on our web site:&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;https://www.orvitek.example/&quot;&gt;www.orvitek.example&lt;/a&gt;&lt;/p&gt;&lt;h3&gt;Distribution and disclaimer&lt;/h3&gt;&lt;p&gt;This program is free of charge. It is provided as it is, without any warranty of any kind. The author takes no responsibility for any damage or loss of data that its use may cause.&lt;/p&gt;&lt;p&gt;Orvitek&lt;/p&gt;</source>
        <translation>&lt;span style=&quot;font-size:10pt&quot;&gt;Orvitek&lt;/span&gt;&lt;br&gt;&lt;br&gt;&lt;h3&gt;ZigBee Kelvaro Ver. %1&lt;/h3&gt;&lt;p&gt;Orvitek hat diesen Monitor für die Kunden seiner drahtlosen Sensor-Kits geschrieben. Wir bauen ZigBee-Funkdongles, Sensorknoten und die Werkzeuge, die sie zum Leben erwecken, und wir helfen bei Netzen jeder Größe. Unsere Produkte, Anleitungen und Neuigkeiten finden Sie auf unserer Website:&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;https://www.orvitek.example/&quot;&gt;www.orvitek.example&lt;/a&gt;&lt;/p&gt;&lt;h3&gt;Weitergabe und Haftungsausschluss&lt;/h3&gt;&lt;p&gt;Dieses Programm ist kostenlos. Es wird so bereitgestellt, wie es ist, ohne jegliche Gewährleistung. Der Autor übernimmt keine Verantwortung für Schäden oder Datenverluste, die durch seine Nutzung entstehen können.&lt;/p&gt;&lt;p&gt;Orvitek&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1 over time</source>
        <translation>%1 im Zeitverlauf</translation>
    </message>
    <message>
        <source>The wheel zooms the time, dragging moves it</source>
        <translation>Das Mausrad zoomt die Zeit, Ziehen verschiebt sie</translation>
    </message>
</context>
<context>
    <name>RecentlyLostModel</name>
    <message>
        <source>Lost</source>
        <translation>Verloren</translation>
    </message>
    <message>
        <source>Removed</source>
        <translation>Entfernt</translation>
    </message>
    <message>
        <source>back at %1</source>
        <translation>zurück um %1</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Went</source>
        <translation>Verschwunden</translation>
    </message>
    <message>
        <source>How</source>
        <translation>Wie</translation>
    </message>
    <message>
        <source>Last report</source>
        <translation>Letzte Meldung</translation>
    </message>
    <message>
        <source>Last parent</source>
        <translation>Letzter Elternknoten</translation>
    </message>
    <message>
        <source>Returned</source>
        <translation>Rückkehr</translation>
    </message>
</context>
<context>
    <name>RemoteNetwork</name>
    <message>
        <source>waiting for the site</source>
        <translation>wartet auf den Standort</translation>
    </message>
    <message>
        <source>online</source>
        <translation>online</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>offline</translation>
    </message>
    <message numerus="yes">
        <source>%n payload(s) refused</source>
        <translation>
            <numerusform>%n Nachricht abgelehnt</numerusform>
            <numerusform>%n Nachrichten abgelehnt</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RemoteSettings</name>
    <message>
        <source>No monitor can publish under that topic prefix: it cannot be empty, start with $, hold + or #, control characters, or make topics longer than 65535 bytes.</source>
        <translation>Unter diesem Themenpräfix kann kein Monitor veröffentlichen: Es darf nicht leer sein, nicht mit $ beginnen, weder + noch # oder Steuerzeichen enthalten und keine Themen länger als 65535 Byte ergeben.</translation>
    </message>
    <message>
        <source>A password file needs a user.</source>
        <translation>Eine Passwortdatei braucht einen Benutzer.</translation>
    </message>
    <message>
        <source>Cannot use the password file: %1</source>
        <translation>Die Passwortdatei kann nicht verwendet werden: %1</translation>
    </message>
</context>
<context>
    <name>RemoteSitesDialog</name>
    <message>
        <source>Watch remote sites</source>
        <translation>Entfernte Standorte beobachten</translation>
    </message>
    <message>
        <source>mqtt://host:1883 or mqtts://host:8883</source>
        <translation>mqtt://host:1883 oder mqtts://host:8883</translation>
    </message>
    <message>
        <source>The topic prefix the sites publish under.</source>
        <translation>Das Themenpräfix, unter dem die Standorte veröffentlichen.</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Its first line is the password, read at each connection; it takes the place of a password typed above.</source>
        <translation>Ihre erste Zeile ist das Passwort, bei jeder Verbindung gelesen; sie ersetzt ein oben eingegebenes Passwort.</translation>
    </message>
    <message>
        <source>the system&apos;s certificates</source>
        <translation>die Zertifikate des Systems</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>&amp;Broker URL:</source>
        <translation>&amp;Broker-URL:</translation>
    </message>
    <message>
        <source>Topic &amp;prefix:</source>
        <translation>Themen&amp;präfix:</translation>
    </message>
    <message>
        <source>&amp;User:</source>
        <translation>Ben&amp;utzer:</translation>
    </message>
    <message>
        <source>Pass&amp;word:</source>
        <translation>Pass&amp;wort:</translation>
    </message>
    <message>
        <source>Password &amp;file:</source>
        <translation>Passwort&amp;datei:</translation>
    </message>
    <message>
        <source>&amp;CA file:</source>
        <translation>&amp;CA-Datei:</translation>
    </message>
    <message>
        <source>Choose the password file</source>
        <translation>Passwortdatei wählen</translation>
    </message>
    <message>
        <source>Choose the CA file</source>
        <translation>CA-Datei wählen</translation>
    </message>
    <message>
        <source>Co&amp;nnect</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>Link to the broker</source>
        <translation>Verbindung zum Broker</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>Nodes</source>
        <translation>Knoten</translation>
    </message>
    <message>
        <source>Last report</source>
        <translation>Letzte Meldung</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>Abgelehnt</translation>
    </message>
    <message>
        <source>Sites</source>
        <translation>Standorte</translation>
    </message>
    <message>
        <source>The monitors publishing to the broker; open one to see its network in a tab</source>
        <translation>Die Monitore, die an den Broker veröffentlichen; einen öffnen, um sein Netz in einem Reiter zu sehen</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Shows each selected site&apos;s network in a tab of its own.</source>
        <translation>Zeigt das Netz jedes gewählten Standorts in einem eigenen Reiter.</translation>
    </message>
    <message>
        <source>Password file</source>
        <translation>Passwortdatei</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>CA certificate</source>
        <translation>CA-Zertifikat</translation>
    </message>
    <message>
        <source>Certificates (*.crt *.pem);;All files (*)</source>
        <translation>Zertifikate (*.crt *.pem);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>stored; type to replace</source>
        <translation>gespeichert; zum Ersetzen tippen</translation>
    </message>
    <message>
        <source>Not connected: %1</source>
        <translation>Nicht verbunden: %1</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Verbinde mit %1…</translation>
    </message>
    <message>
        <source>Connected to %1; no site publishes under %2 yet</source>
        <translation>Verbunden mit %1; noch veröffentlicht kein Standort unter %2</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>Verbunden mit %1</translation>
    </message>
    <message>
        <source>Retrying %1: %2</source>
        <translation>Neuer Versuch bei %1: %2</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>online</source>
        <translation>online</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>offline</translation>
    </message>
    <message>
        <source>%1 (monitor id %2)</source>
        <translation>%1 (Monitor-Kennung %2)</translation>
    </message>
    <message>
        <source>Last refused: %1</source>
        <translation>Zuletzt abgelehnt: %1</translation>
    </message>
    <message>
        <source>Open in a tab</source>
        <translation>In einem Reiter geöffnet</translation>
    </message>
    <message>
        <source>Connected, but %1</source>
        <translation>Verbunden, aber %1</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>Invalid publishing setting</source>
        <translation>Ungültige Einstellung zum Veröffentlichen</translation>
    </message>
    <message>
        <source>Invalid timer interval</source>
        <translation>Ungültiges Zeitintervall</translation>
    </message>
    <message>
        <source>The timer interval should be in the range of 1-180 seconds.</source>
        <translation>Das Zeitintervall muss zwischen 1 und 180 Sekunden liegen.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Time interval for Node removal:</source>
        <translation>Zeitintervall bis zum Entfernen eines Knotens:</translation>
    </message>
    <message>
        <source>Celsius</source>
        <translation>Celsius</translation>
    </message>
    <message>
        <source>Fahrenheit</source>
        <translation>Fahrenheit</translation>
    </message>
    <message>
        <source>Temperature will be displayed in the chosen unit. </source>
        <translation>Die Temperatur wird in der gewählten Einheit angezeigt. </translation>
    </message>
    <message>
        <source>Temperature Unit:</source>
        <translation>Temperatureinheit:</translation>
    </message>
    <message>
        <source>Sec.</source>
        <translation>Sek.</translation>
    </message>
    <message>
        <source>Dongle and log</source>
        <translation>Dongle und Protokoll</translation>
    </message>
    <message>
        <source>A new log file every day at midnight</source>
        <translation>Jeden Tag um Mitternacht eine neue Protokolldatei</translation>
    </message>
    <message>
        <source>Each day&apos;s packets go into a file of their own, named with the date: Kelvaro-2024-05-01.log.</source>
        <translation>Die Pakete jedes Tages kommen in eine eigene Datei, nach dem Datum benannt: Kelvaro-2024-05-01.log.</translation>
    </message>
    <message>
        <source>Baud rate:</source>
        <translation>Baudrate:</translation>
    </message>
    <message>
        <source>Automatic: 9600 for the Brontel Application UART, 38400 for any other device, or the speed at which the dongle last answered.</source>
        <translation>Automatisch: 9600 für den Brontel Application UART, 38400 für jedes andere Gerät oder die Geschwindigkeit, mit der der Dongle zuletzt geantwortet hat.</translation>
    </message>
    <message>
        <source>Keep silent nodes</source>
        <translation>Stumme Knoten behalten</translation>
    </message>
    <message>
        <source>A node silent past the interval stays in the graph, grey and crossed out, with its last parent, until it reports again or you clear it.</source>
        <translation>Ein Knoten, der länger als das Intervall stumm ist, bleibt grau und durchgestrichen mit seinem letzten Elternknoten im Graphen, bis er sich wieder meldet oder Sie ihn entfernen.</translation>
    </message>
    <message>
        <source>Seconds, 1 to 180</source>
        <translation>Sekunden, 1 bis 180</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>History and metrics</source>
        <translation>Verlauf und Metriken</translation>
    </message>
    <message>
        <source>Temperature unit, node removal, the dongle&apos;s line speed, log files, publishing, alerts, the history store and metrics</source>
        <translation>Temperatureinheit, Entfernen von Knoten, Übertragungsrate des Dongles, Protokolldateien, Veröffentlichung, Warnungen, Verlaufsspeicher und Metriken</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Keep every reading in the history store</source>
        <translation>Jeden Messwert im Verlaufsspeicher aufbewahren</translation>
    </message>
    <message>
        <source>Store folder:</source>
        <translation>Speicherordner:</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Durchsuchen…</translation>
    </message>
    <message>
        <source>Keep readings for:</source>
        <translation>Messwerte aufbewahren für:</translation>
    </message>
    <message>
        <source> days</source>
        <translation> Tage</translation>
    </message>
    <message>
        <source>Metrics</source>
        <translation>Metriken</translation>
    </message>
    <message>
        <source>Serve metrics to Prometheus</source>
        <translation>Metriken für Prometheus bereitstellen</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Adresse:</translation>
    </message>
    <message>
        <source>A loopback address (127.0.0.1 or ::1) keeps the endpoint to this machine; any other address lets other computers on the network read it.</source>
        <translation>Eine Loopback-Adresse (127.0.0.1 oder ::1) beschränkt den Endpunkt auf diesen Rechner; mit jeder anderen Adresse können andere Computer im Netz ihn lesen.</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Store folder</source>
        <translation>Speicherordner</translation>
    </message>
    <message>
        <source>Invalid alert command</source>
        <translation>Ungültiger Warnbefehl</translation>
    </message>
</context>
<context>
    <name>WindowPublishing</name>
    <message>
        <source>MQTT: %1</source>
        <translation>MQTT: %1</translation>
    </message>
    <message>
        <source>MQTT: waiting for a capture</source>
        <translation>MQTT: wartet auf eine Erfassung</translation>
    </message>
    <message>
        <source>MQTT: off</source>
        <translation>MQTT: aus</translation>
    </message>
    <message>
        <source>MQTT: connecting</source>
        <translation>MQTT: verbindet</translation>
    </message>
    <message>
        <source>MQTT: connected</source>
        <translation>MQTT: verbunden</translation>
    </message>
    <message>
        <source>MQTT: retrying (%1)</source>
        <translation>MQTT: neuer Versuch (%1)</translation>
    </message>
    <message>
        <source>%1 events dropped while the broker was away</source>
        <translation>%1 Ereignisse verworfen, solange der Broker fehlte</translation>
    </message>
</context>
</TS>
