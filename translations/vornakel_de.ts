<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>About</name>
    <message>
        <source>Contact</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>Donate</source>
        <translation>Spenden</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Build:</source>
        <translation>Build:</translation>
    </message>
</context>
<context>
    <name>AppController</name>
    <message>
        <source>Abort rename</source>
        <translation>Umbenennen abgebrochen</translation>
    </message>
    <message>
        <source>New file name is empty</source>
        <translation>Der neue Dateiname ist leer</translation>
    </message>
    <message>
        <source>Not able to rename the file</source>
        <translation>Die Datei konnte nicht umbenannt werden</translation>
    </message>
    <message>
        <source>New Download</source>
        <translation>Neuer Download</translation>
    </message>
    <message>
        <source>Address of the file to download:</source>
        <translation>Adresse der Datei, die heruntergeladen werden soll:</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Select target folder</source>
        <translation>Zielordner auswählen</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Im Ordner anzeigen</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Why Did This Fail?</source>
        <translation>Warum ist das fehlgeschlagen?</translation>
    </message>
    <message>
        <source>No application could open &quot;%1&quot;.</source>
        <translation>Keine Anwendung konnte „%1“ öffnen.</translation>
    </message>
    <message>
        <source>No application could show the folder &quot;%1&quot;.</source>
        <translation>Keine Anwendung konnte den Ordner „%1“ anzeigen.</translation>
    </message>
    <message>
        <source>Why did this fail?</source>
        <translation>Warum ist das fehlgeschlagen?</translation>
    </message>
    <message>
        <source>Browser extension</source>
        <translation>Browser-Erweiterung</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>0 file</source>
        <translation>0 Dateien</translation>
    </message>
    <message>
        <source>0 Kib/s</source>
        <translation>0 KiB/s</translation>
    </message>
    <message>
        <source>1 file</source>
        <translation>1 Datei</translation>
    </message>
    <message>
        <source>%1/%2 files</source>
        <translation>%1/%2 Dateien</translation>
    </message>
    <message>
        <source>Start request</source>
        <translation>Download starten</translation>
    </message>
    <message>
        <source>Error: Internet connection is required

Try again later
</source>
        <translation>Fehler: Eine Internetverbindung ist erforderlich

Versuchen Sie es später noch einmal
</translation>
    </message>
    <message>
        <source>Download stopped</source>
        <translation>Download gestoppt</translation>
    </message>
    <message>
        <source>Another download in the list uses that name</source>
        <translation>Ein anderer Download in der Liste verwendet diesen Namen</translation>
    </message>
</context>
<context>
    <name>BrowserIntegration</name>
    <message>
        <source>Firefox not detected on your Mac. %@ can not be installed.</source>
        <translation>Firefox wurde auf diesem Computer nicht gefunden. %@ kann nicht installiert werden.</translation>
    </message>
    <message>
        <source>Firefox not detected on your Mac.

%@ can not be installed.</source>
        <translation>Firefox wurde auf diesem Computer nicht gefunden.

%@ kann nicht installiert werden.</translation>
    </message>
    <message>
        <source>The Firefox profile list names a profile outside the Firefox folder (%1).

%2 can not be installed.</source>
        <translation>Die Profilliste von Firefox nennt ein Profil außerhalb des Firefox-Ordners (%1).

%2 kann nicht installiert werden.</translation>
    </message>
    <message>
        <source>The Firefox preferences %1 could not be read: %2.

%3 can not be installed.</source>
        <translation>Die Firefox-Einstellungen %1 konnten nicht gelesen werden: %2.

%3 kann nicht installiert werden.</translation>
    </message>
    <message>
        <source>Firefox is detected on your Mac but not vornakel.

%@ can not be installed.</source>
        <translation>Firefox wurde auf diesem Computer gefunden, vornakel aber nicht.

%@ kann nicht installiert werden.</translation>
    </message>
    <message>
        <source>Firefox is running on your Mac.
You must close FireFox first and click on Install/Uninstall menu again.</source>
        <translation>Firefox läuft auf diesem Computer.
Beenden Sie zuerst Firefox und wählen Sie dann im Menü erneut „Installieren“ bzw. „Deinstallieren“.</translation>
    </message>
    <message>
        <source>Kettlon was not found in the application bundle.

%1 can not be installed.</source>
        <translation>Kettlon wurde im Programmpaket nicht gefunden.

%1 kann nicht installiert werden.</translation>
    </message>
    <message>
        <source>The browsers&apos; host was not found in the application bundle.

%1 can not be installed.</source>
        <translation>Der Host für die Browser wurde im Programmpaket nicht gefunden.

%1 kann nicht installiert werden.</translation>
    </message>
    <message>
        <source>Firefox, Chromium and Chrome can now hand their downloads to %1 through its browser extension.

Firefox ESR and Developer Edition: open the extension&apos;s package (vornakel-downloader.xpi) with File &gt; Open File, or let your system&apos;s package install it. Release Firefox takes only signed extensions.

Chromium and Chrome: open chrome://extensions, turn on Developer mode, choose &quot;Load unpacked&quot; and pick the chromium-extension folder that came with %1 (share/vornakel/chromium-extension where it is installed).</source>
        <translation>Firefox, Chromium und Chrome können ihre Downloads jetzt über die Browser-Erweiterung an %1 übergeben.

Firefox ESR und Developer Edition: Öffnen Sie das Paket der Erweiterung (vornakel-downloader.xpi) mit „Datei &gt; Datei öffnen“ oder lassen Sie es vom Paket Ihres Systems installieren. Die Release-Version von Firefox nimmt nur signierte Erweiterungen an.

Chromium und Chrome: Öffnen Sie chrome://extensions, schalten Sie den Entwicklermodus ein, wählen Sie „Entpackte Erweiterung laden“ und dann den Ordner chromium-extension, der mit %1 gekommen ist (share/vornakel/chromium-extension in der Installation).</translation>
    </message>
    <message>
        <source>%1 was not installed</source>
        <translation>%1 wurde nicht installiert</translation>
    </message>
    <message>
        <source>%1 was not uninstalled</source>
        <translation>%1 wurde nicht deinstalliert</translation>
    </message>
    <message>
        <source>The templates of the browsers&apos; host files could not be read.
%1

%2 can not be installed.</source>
        <translation>Die Vorlagen der Host-Dateien für die Browser konnten nicht gelesen werden.
%1

%2 kann nicht installiert werden.</translation>
    </message>
    <message>
        <source>%1 could not be removed: %2.

Nothing was changed.</source>
        <translation>%1 konnte nicht entfernt werden: %2.

Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>%1 could not be written: %2.

Nothing was changed.</source>
        <translation>%1 konnte nicht geschrieben werden: %2.

Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>%1 is only partly installed</source>
        <translation>%1 ist nur teilweise installiert</translation>
    </message>
    <message>
        <source>%1 is only partly uninstalled</source>
        <translation>%1 ist nur teilweise deinstalliert</translation>
    </message>
    <message>
        <source>%1 could not be removed: %2.

What was already changed could not be put back; these files stay changed:
%3</source>
        <translation>%1 konnte nicht entfernt werden: %2.

Was schon geändert war, ließ sich nicht zurücksetzen; diese Dateien bleiben geändert:
%3</translation>
    </message>
    <message>
        <source>%1 could not be written: %2.

What was already changed could not be put back; these files stay changed:
%3</source>
        <translation>%1 konnte nicht geschrieben werden: %2.

Was schon geändert war, ließ sich nicht zurücksetzen; diese Dateien bleiben geändert:
%3</translation>
    </message>
    <message>
        <source>%1 (what it held is kept in %2)</source>
        <translation>%1 (der vorige Inhalt liegt in %2)</translation>
    </message>
</context>
<context>
    <name>DownloadList</name>
    <message>
        <source>URL invalid
</source>
        <translation>Ungültige URL
</translation>
    </message>
    <message>
        <source>This download could not be restored from the saved list (%1). Start downloads it again.</source>
        <translation>Dieser Download konnte nicht aus der gespeicherten Liste wiederhergestellt werden (%1). „Starten“ lädt die Datei neu herunter.</translation>
    </message>
    <message>
        <source>Download starts</source>
        <translation>Download beginnt</translation>
    </message>
    <message>
        <source>Download is complete</source>
        <translation>Download abgeschlossen</translation>
    </message>
    <message>
        <source>Download aborted</source>
        <translation>Download fehlgeschlagen</translation>
    </message>
    <message>
        <source>Downloads aborted</source>
        <translation>Downloads fehlgeschlagen</translation>
    </message>
    <message numerus="yes">
        <source>%n downloads failed:</source>
        <translation>
            <numerusform>%n Download ist fehlgeschlagen:</numerusform>
            <numerusform>%n Downloads sind fehlgeschlagen:</numerusform>
        </translation>
    </message>
    <message>
        <source>&quot;Why did this fail?&quot; in a row&apos;s menu shows the details.</source>
        <translation>„Warum ist das fehlgeschlagen?“ im Menü einer Zeile zeigt die Einzelheiten.</translation>
    </message>
    <message>
        <source>Folder invalid
</source>
        <translation>Ungültiger Ordner
</translation>
    </message>
    <message>
        <source>File invalid
</source>
        <translation>Ungültige Datei
</translation>
    </message>
    <message>
        <source>The folder %1 could not be created
</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden
</translation>
    </message>
    <message>
        <source>The download could not be saved: %1</source>
        <translation>Der Download konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Request rejected</source>
        <translation>Anfrage abgelehnt</translation>
    </message>
    <message>
        <source>Downloads not saved</source>
        <translation>Downloads nicht gespeichert</translation>
    </message>
    <message>
        <source>The list of downloads could not be saved; it is tried again every second. Until it succeeds, the list may be incomplete at the next start.

%1</source>
        <translation>Die Liste der Downloads konnte nicht gespeichert werden; das wird jede Sekunde erneut versucht. Bis es gelingt, ist die Liste beim nächsten Start womöglich unvollständig.

%1</translation>
    </message>
    <message>
        <source>Speed: %1</source>
        <translation>Geschwindigkeit: %1</translation>
    </message>
    <message>
        <source>Added: %1</source>
        <translation>Hinzugefügt: %1</translation>
    </message>
    <message>
        <source>Opening: %1</source>
        <translation>Verbindet: %1</translation>
    </message>
    <message>
        <source>Downloading: %1</source>
        <translation>Lädt herunter: %1</translation>
    </message>
    <message>
        <source>Downloaded: %1</source>
        <translation>Heruntergeladen: %1</translation>
    </message>
    <message>
        <source>Waiting: %1</source>
        <translation>Wartet: %1</translation>
    </message>
    <message>
        <source>Aborted: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>No file</source>
        <translation>Keine Downloads</translation>
    </message>
    <message>
        <source>Downloads lost</source>
        <translation>Downloads verloren</translation>
    </message>
    <message>
        <source>The journal of the downloads handed over to the application was damaged on disk. Downloads lost: %1. They are not in the list; hand them over again if you still need them. Every other download was kept.

The damaged journal is kept as:
%2</source>
        <translation>Das Journal der an das Programm übergebenen Downloads war auf der Festplatte beschädigt. Verlorene Downloads: %1. Sie stehen nicht in der Liste; übergeben Sie sie erneut, wenn Sie sie noch brauchen. Alle anderen Downloads sind erhalten.

Das beschädigte Journal wurde aufbewahrt als:
%2</translation>
    </message>
    <message>
        <source>Requests rejected</source>
        <translation>Anfragen abgelehnt</translation>
    </message>
    <message numerus="yes">
        <source>%n requests were rejected:</source>
        <translation>
            <numerusform>%n Anfrage wurde abgelehnt:</numerusform>
            <numerusform>%n Anfragen wurden abgelehnt:</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DownloadListModel</name>
    <message>
        <source>Added</source>
        <translation>Hinzugefügt</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Lädt herunter</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Heruntergeladen</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Gestoppt</translation>
    </message>
    <message>
        <source>Aborted</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Empfangen</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>Remaining</source>
        <translation>Restzeit</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
</context>
<context>
    <name>DownloadsTable</name>
    <message>
        <source>No downloads yet.

Drop or paste a link here, choose New Download (%1),
or download in Firefox or Chromium with the browser extension.</source>
        <translation>Noch keine Downloads.

Ziehen Sie einen Link hierher oder fügen Sie ihn ein, wählen Sie „Neuer Download“ (%1)
oder laden Sie in Firefox oder Chromium mit der Browser-Erweiterung herunter.</translation>
    </message>
</context>
<context>
    <name>DownloadsWindow</name>
    <message>
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>New Download…</source>
        <translation>Neuer Download …</translation>
    </message>
    <message>
        <source>Download the file at an address (%1)</source>
        <translation>Die Datei unter einer Adresse herunterladen (%1)</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausieren</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stoppen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
</context>
<context>
    <name>FailureText</name>
    <message>
        <source>the server sent more than it announced</source>
        <translation>der Server hat mehr gesendet, als er angekündigt hat</translation>
    </message>
    <message>
        <source>the server answered %1 %2</source>
        <translation>der Server hat mit %1 %2 geantwortet</translation>
    </message>
    <message>
        <source>the server sent an empty file</source>
        <translation>der Server hat eine leere Datei gesendet</translation>
    </message>
    <message>
        <source>the server sent something else than the file its name promises</source>
        <translation>der Server hat etwas anderes gesendet als die Datei, die ihr Name verspricht</translation>
    </message>
    <message>
        <source>the file could not be written (%1)</source>
        <translation>die Datei konnte nicht geschrieben werden (%1)</translation>
    </message>
    <message>
        <source>the server&apos;s answer did not continue the part already downloaded</source>
        <translation>die Antwort des Servers hat den bereits heruntergeladenen Teil nicht fortgesetzt</translation>
    </message>
    <message>
        <source>the file on the server is not the size it was</source>
        <translation>die Datei auf dem Server hat nicht mehr ihre frühere Größe</translation>
    </message>
    <message>
        <source>the server announced two different lengths</source>
        <translation>der Server hat zwei verschiedene Längen angekündigt</translation>
    </message>
    <message>
        <source>the server sent less than it announced</source>
        <translation>der Server hat weniger gesendet, als er angekündigt hat</translation>
    </message>
    <message>
        <source>the server&apos;s name could not be found</source>
        <translation>der Name des Servers wurde nicht gefunden</translation>
    </message>
    <message>
        <source>the server could not be reached</source>
        <translation>der Server war nicht erreichbar</translation>
    </message>
    <message>
        <source>the server stopped answering</source>
        <translation>der Server hat aufgehört zu antworten</translation>
    </message>
    <message>
        <source>the server closed the connection before it answered</source>
        <translation>der Server hat die Verbindung getrennt, bevor er geantwortet hat</translation>
    </message>
    <message>
        <source>the connection was lost</source>
        <translation>die Verbindung ist abgebrochen</translation>
    </message>
    <message>
        <source>the server&apos;s certificate could not be verified</source>
        <translation>das Zertifikat des Servers konnte nicht geprüft werden</translation>
    </message>
    <message>
        <source>; Start resumes it</source>
        <translation>; „Starten“ setzt den Download fort</translation>
    </message>
</context>
<context>
    <name>GatheredSheet</name>
    <message numerus="yes">
        <source>…and %n more</source>
        <translation>
            <numerusform>…und noch %n</numerusform>
            <numerusform>…und noch %n</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>Login</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Server:</translation>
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
        <source>Log In</source>
        <translation>Anmelden</translation>
    </message>
</context>
<context>
    <name>PreferencesWindow</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen …</translation>
    </message>
    <message>
        <source>Download folder:</source>
        <translation>Download-Ordner:</translation>
    </message>
    <message>
        <source>User agent:</source>
        <translation>User-Agent:</translation>
    </message>
    <message>
        <source>Quit when all downloads are done</source>
        <translation>Beenden, wenn alle Downloads fertig sind</translation>
    </message>
    <message>
        <source>Simultaneous downloads:</source>
        <translation>Gleichzeitige Downloads:</translation>
    </message>
    <message>
        <source>No limit</source>
        <translation>Unbegrenzt</translation>
    </message>
    <message>
        <source>Retries after a network failure:</source>
        <translation>Neue Versuche nach einem Netzwerkfehler:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Download one file at a time</source>
        <translation>Immer nur eine Datei herunterladen</translation>
    </message>
    <message>
        <source>Start new downloads at once</source>
        <translation>Neue Downloads sofort starten</translation>
    </message>
    <message>
        <source>Overwrite a file that has the same name</source>
        <translation>Gleichnamige Datei überschreiben</translation>
    </message>
    <message>
        <source>Remove finished downloads from the list</source>
        <translation>Fertige Downloads aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Select new downloads in the list</source>
        <translation>Neue Downloads in der Liste auswählen</translation>
    </message>
    <message>
        <source>Show a desktop notice when:</source>
        <translation>Eine Desktop-Benachrichtigung zeigen, wenn:</translation>
    </message>
    <message>
        <source>A download begins</source>
        <translation>ein Download beginnt</translation>
    </message>
    <message>
        <source>A download is complete (otherwise a sound plays)</source>
        <translation>ein Download abgeschlossen ist (sonst ertönt ein Klang)</translation>
    </message>
    <message>
        <source>You stop a download</source>
        <translation>Sie einen Download stoppen</translation>
    </message>
    <message>
        <source>A download fails (otherwise the downloads window shows an alert)</source>
        <translation>ein Download fehlschlägt (sonst zeigt das Download-Fenster eine Meldung)</translation>
    </message>
    <message>
        <source>Delete the file of a failed download when none of it can be used:
nothing was written, or the server says the file changed</source>
        <translation>Datei eines fehlgeschlagenen Downloads löschen, wenn nichts davon brauchbar ist:
nichts wurde geschrieben, oder der Server meldet, dass sich die Datei geändert hat</translation>
    </message>
</context>
<context>
    <name>ReleaseNotes</name>
    <message>
        <source>Show the release notes at start-up</source>
        <translation>Versionshinweise beim Start anzeigen</translation>
    </message>
    <message>
        <source>Donate</source>
        <translation>Spenden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Release Notes</source>
        <translation>Versionshinweise</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>The settings file %1 could not be used because %2. It was kept as %3, and default settings are in use.</source>
        <translation>Die Einstellungsdatei %1 konnte nicht verwendet werden (Grund: %2). Sie wurde als %3 aufbewahrt; es gelten die Standardeinstellungen.</translation>
    </message>
    <message>
        <source>The settings file %1 could not be used because %2, and it could not be moved aside. Default settings are in use and will not be saved.</source>
        <translation>Die Einstellungsdatei %1 konnte nicht verwendet werden (Grund: %2) und auch nicht beiseitegelegt werden. Es gelten die Standardeinstellungen; sie werden nicht gespeichert.</translation>
    </message>
</context>
<context>
    <name>WebWindow</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Retry Download</source>
        <translation>Download wiederholen</translation>
    </message>
    <message>
        <source>Web page</source>
        <translation>Webseite</translation>
    </message>
    <message>
        <source>The server sent this page instead of the file. Sign in or confirm on the page if it asks you to, then retry the download.</source>
        <translation>Der Server hat statt der Datei diese Seite gesendet. Melden Sie sich an oder bestätigen Sie auf der Seite, falls sie danach fragt, und wiederholen Sie dann den Download.</translation>
    </message>
    <message>
        <source>Page address</source>
        <translation>Seitenadresse</translation>
    </message>
</context>
<context>
    <name>WindowLayout</name>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>&amp;Downloads</source>
        <translation>&amp;Downloads</translation>
    </message>
    <message>
        <source>&amp;Preferences…</source>
        <translation>&amp;Einstellungen …</translation>
    </message>
    <message>
        <source>&amp;About %1</source>
        <translation>Ü&amp;ber %1</translation>
    </message>
    <message>
        <source>&amp;Release Notes</source>
        <translation>&amp;Versionshinweise</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
</context>
</TS>
