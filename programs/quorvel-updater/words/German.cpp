#include "programs/quorvel-updater/words/WordTable.h"

using enum WindowText;

// Deutsch. Die Quelle ist English.cpp; die Regeln stehen in WordTable.h.
constexpr WordEntry kGermanWords[kWordCount] = {
    {Title, "Quorvel Updater"},
    {MouseLabel, "Maus:"},
    {RetryButton, "&Wiederholen"},
    {ImageLabel, "Firmware-Image:"},
    {ChooseButton, "&Datei wählen..."},
    {EmbeddedButton, "&Mitgeliefertes Image verwenden"},
    {DriverButton, "T&reiberinstallation..."},
    {UpdateButton, "&Aktualisieren"},
    {DetailsButton, "De&tails"},
    {DetailsLabel, "Details zum Update:"},
    {CopyButton, "Bericht &kopieren"},
    {CloseButton, "&Schließen"},
    {ChooseTitle, "Firmware-Image auswählen"},
    {ImageFilesFilter, "Firmware-Images (*.s19)"},
    {AllFilesFilter, "Alle Dateien (*.*)"},
    {Usage, "Aufruf: quorvel-updater [IMAGE.s19]\r\n\r\nIMAGE: das zu schreibende Firmware-Image; ohne Angabe das "
            "Image, das dem Updater beiliegt."},
    {NoWorker, "Der Updater konnte seinen Arbeits-Thread nicht starten."},

    {Searching, "Maus wird gesucht..."},
    {MouseReady, "Firmware-Version %1. Die Maus nimmt Firmware-Updates an."},
    {MouseNotWriteable, "Firmware-Version %1. Die Maus nimmt gerade keine Firmware-Updates an: Versetzen Sie sie "
                        "erneut in den Update-Modus und klicken Sie dann auf „Wiederholen“."},
    {NoMouse, "Keine Maus im Update-Modus gefunden. Schließen Sie die Maus an und versetzen Sie sie in den "
              "Update-Modus: Der Updater findet sie von selbst."},
    {DriverAdviceWow64, "Wenn die Maus angeschlossen ist und sich im Update-Modus befindet, fehlt möglicherweise ihr "
                        "Treiber. Der Treiber gehört nicht zu diesem Updater: Er liegt dem Treiberpaket der Maus "
                        "bei. Unter 64-Bit-Windows kann der Updater ihn nicht selbst installieren: Ein Administrator "
                        "installiert ihn einmalig in einer als Administrator geöffneten Eingabeaufforderung im "
                        "Ordner des Treiberpakets mit\r\n\r\npnputil /add-driver bulknelta64.inf /install\r\n\r\nund "
                        "schließt die Maus danach erneut im Update-Modus an."},
    {DriverAdvice, "Wenn die Maus angeschlossen ist und sich im Update-Modus befindet, fehlt möglicherweise ihr "
                   "Treiber. Der Treiber gehört nicht zu diesem Updater: Er liegt dem Treiberpaket der Maus bei. Ein "
                   "Administrator installiert ihn einmalig in einer als Administrator geöffneten Eingabeaufforderung "
                   "im Ordner des Treiberpakets mit\r\n\r\npnputil /add-driver bulknelta32.inf /install\r\n\r\nund "
                   "schließt die Maus danach erneut im Update-Modus an."},
    {SeveralMice, "Es wurden %1 Mäuse im Update-Modus gefunden. Lassen Sie nur die zu aktualisierende "
                  "angeschlossen: Trennen Sie die anderen oder beenden Sie deren Update-Modus, und klicken Sie dann "
                  "auf „Wiederholen“."},
    {LibraryNotLoaded, "Der Updater ist unvollständig: %1 lässt sich nicht laden: %2. Installieren Sie ihn erneut."},
    {LibraryNoExport, "Der Updater ist unvollständig: Quorvel.dll fehlt die Funktion %1. Installieren Sie ihn erneut."},
    {MouseUnread, "Die Maus wurde gefunden, ließ sich aber nicht auslesen."},
    {PressRetry, "Klicken Sie auf „Wiederholen“, um es erneut zu versuchen."},
    {ReplugAndRestart, "Wurde ein Update während des Schreibens angehalten, antwortet die Maus nicht mehr, bis sie "
                       "getrennt wird: Trennen Sie sie und schließen Sie sie im Update-Modus wieder an. Der Updater "
                       "findet sie dann wieder."},
    {PlugInAndRestart, "Schließen Sie sie im Update-Modus wieder an: Der Updater findet sie dann wieder."},
    {MouseAwaitsReplug, "Warten, bis die Maus getrennt und im Update-Modus wieder angeschlossen wird."},

    {VerdictAvailable, "Ein Update ist verfügbar: Auf der Maus läuft Version %1, dieser Updater bringt Version %2."},
    {VerdictUpToDate, "Die Maus ist auf dem neuesten Stand: Auf ihr läuft Version %1, die Version, die dieser "
                      "Updater bringt."},
    {VerdictNewer, "Auf der Maus läuft eine neuere Version (%1) als die, die dieser Updater bringt (%2)."},
    {ImageChecking, "Image wird geprüft..."},
    {ImageGoodEmbedded, "Mitgeliefertes Image: Version %1."},
    {ImageGoodFile, "%1: Version %2."},
    {ImageRefusedEmbedded, "Das mitgelieferte Image ist beschädigt. Installieren Sie den Updater erneut."},
    {ImageDamaged, "Die Datei %1 ist beschädigt. Wählen Sie eine andere Datei."},
    {ImageNotFirmware, "Die Datei %1 ist keine Firmware für diese Maus. Wählen Sie eine andere Datei."},
    {ImageUnreadable, "Die Datei konnte nicht gelesen werden: %1. Wählen Sie eine andere Datei."},
    {EmbeddedUnreadable, "Der Updater konnte sein mitgeliefertes Image nicht lesen: %1."},
    {EmbeddedNotExported, "Der Updater konnte sein mitgeliefertes Image nicht lesen. Installieren Sie ihn erneut."},
    {DetailRecord, "%1, Zeile %2: %3"},
    {DetailChecksum, "%1, Zeile %2: Die Bytes des Datensatzes ergeben die Prüfsumme %3, der Datensatz nennt %4."},
    {DetailNoVersion, "%1, Zeile 1: Der Header nennt keine Version in der Form „QVFW <Version>“."},
    {DetailVersion, "%1, Zeile 1: Die Version „%2“ im Header ist keine Zahl über 0."},
    {DetailTooLarge, "%1 enthält mehr als %2 Bytes, das Höchste, was die Maus annimmt."},
    {ConfirmReinstall, "Auf der Maus läuft bereits Version %1. Version %2 erneut schreiben?\r\n\r\nEine "
                       "Neuinstallation lässt sich nicht nachweisen: Die Maus meldet dieselbe Version, ob sie "
                       "das Image übernommen hat oder nicht."},
    {ConfirmOlder, "Version %1 ist älter als die Version %2 der Maus. Die ältere Version schreiben?"},
    {Declined, "Es wurde nichts geschrieben: Die Maus behält Version %1."},

    {DoNotUnplug, "Trennen Sie die Maus nicht und schließen Sie das Programm nicht, bis das Update beendet ist."},
    {StepProgress, "Schritt %1 von %2: %3."},
    {Bytes, "%1 von %2 Bytes, Block %3 von %4"},
    {PhasePreparing, "Update wird vorbereitet..."},
    {PhaseWriting, "Firmware wird geschrieben..."},
    {PhaseChecking, "Neue Firmware wird geprüft..."},
    {PercentDone, "%1 %% erledigt"},
    {PercentSecondsLeft, "%1 %% erledigt, noch etwa %2 s"},
    {PercentMinutesLeft, "%1 %% erledigt, noch etwa %2 min"},
    {StopQuestion, "Das Update vor dem nächsten Block anhalten?\r\n\r\nDer Block, der gerade gesendet wird, "
                   "wird noch fertig übertragen. Die Maus behält ihre alte Firmware, antwortet aber, "
                   "sobald das Schreiben begonnen hat, nicht mehr, bis sie getrennt und im Update-Modus wieder "
                   "angeschlossen wird."},
    {Stopping, "Wird vor dem nächsten Block angehalten..."},
    {Committing, "Die Maus wurde angewiesen, das Image zu übernehmen: Das Update wartet vor dem Ende auf ihre "
                 "neue Version."},
    {ClipboardFailed, "Der Bericht konnte nicht in die Zwischenablage kopiert werden."},

    {StepConnect, "Verbinden mit der Maus"},
    {StepReadVersion, "Lesen der Firmware-Version"},
    {StepQueryWriteable, "Abfragen, ob die Maus Firmware-Schreibvorgänge annimmt"},
    {StepInitialise, "Vorbereiten des Updates"},
    {StepInitWrite, "Vorbereiten des Schreibvorgangs"},
    {StepWriteChunk, "Schreiben der Blöcke"},
    {StepReadChunkAck, "Lesen der Bestätigungen der Blöcke"},
    {StepUpdate, "Senden des Update-Befehls"},
    {StepReadUpdateAck, "Lesen der Bestätigung des Updates"},
    {StepReadNewVersion, "Lesen der neuen Firmware-Version"},
    {StepCheckNewVersion, "Prüfen der neuen Firmware-Version"},

    {AtConnect, "Verbinden mit der Maus"},
    {AtReadVersion, "Lesen der Firmware-Version"},
    {AtQueryWriteable, "Abfrage, ob die Maus Firmware-Schreibvorgänge annimmt"},
    {AtInitialise, "Vorbereiten des Updates"},
    {AtInitWrite, "Vorbereiten des Schreibvorgangs"},
    {AtWriteChunk, "Schreiben von Block %1 von %2"},
    {AtReadChunkAck, "Lesen der Bestätigung von Block %1 von %2"},
    {AtUpdate, "Senden des Update-Befehls"},
    {AtReadUpdateAck, "Lesen der Bestätigung des Updates"},
    {AtReadNewVersion, "Lesen der neuen Firmware-Version"},
    {AtCheckNewVersion, "Prüfen der neuen Firmware-Version"},

    {Updated, "Firmware aktualisiert: %1 → %2"},
    {UpdatedTo, "Firmware auf Version %1 aktualisiert."},
    {EndStopped, "Das Update wurde angehalten."},
    {EndFailed, "Das Update ist fehlgeschlagen."},
    {Unverified, "Das Image wurde geschrieben und jeder Teil bestätigt, aber auf der Maus lief bereits Version "
                 "%1: Ob sie das Image übernommen hat, lässt sich nicht nachweisen."},
    {VersionChanged, "Es wurde nichts geschrieben: Auf der Maus läuft jetzt Version %1. Klicken Sie auf "
                     "„Aktualisieren“, um das Image auf sie zu schreiben."},
    {FailedAt, "Das Update ist in Schritt %1 von %2 fehlgeschlagen (%3)."},
    {StoppedBefore, "Angehalten vor Schritt %1 von %2 (%3)."},
    {StoppedDuringChunks, "Angehalten während Schritt %1 von %2, vor Block %3 von %4."},

    {WaitTimedOutReading, "Die Maus hat nicht innerhalb von %1 s geantwortet."},
    {WaitTimedOutWriting, "Die Maus hat die Daten nicht innerhalb von %1 s angenommen."},
    {DriverTimedOutReading, "Die Maus hat nicht innerhalb der Zeitgrenze des Treibers geantwortet."},
    {DriverTimedOutWriting, "Die Maus hat die Daten nicht innerhalb der Zeitgrenze des Treibers angenommen."},
    {Disconnected, "Die Verbindung zur Maus wurde getrennt."},
    {Damaged, "Die Daten wurden unterwegs beschädigt."},
    {DeviceFailure, "Die Maus oder ihr Treiber hat einen Fehler gemeldet."},
    {Cancelled, "Die Übertragung wurde abgebrochen."},
    {NoPipes, "Die Pipes der Maus wurden nicht gefunden: Möglicherweise fehlt ihr Treiber."},
    {AccessDenied, "Der Zugriff auf die Maus wurde verweigert."},
    {CountFailed, "Die Mäuse im Update-Modus konnten nicht gezählt werden."},
    {NoMouseConnected, "Es ist keine Maus im Update-Modus angeschlossen."},
    {PipesNotOpened, "Die Maus wurde gefunden, aber die Verbindung zu ihr ließ sich nicht öffnen."},
    {NoVersion, "Die Maus hat keine Firmware-Version gemeldet."},
    {NoNewVersion, "Die Maus hat nach dem Update keine Firmware-Version gemeldet."},
    {NotWriteable, "Die Maus nimmt keine Firmware-Updates an."},
    {WriteQueryFailed, "Die Maus konnte nicht gefragt werden, ob sie Firmware-Updates annimmt."},
    {InitialisationFailed, "Der Beginn des Updates konnte nicht gesendet werden oder blieb unbeantwortet."},
    {InitialisationRefused, "Die Maus hat den Beginn des Updates abgelehnt (ihre Antwort war %1)."},
    {WriteInitFailed, "Der Beginn des Schreibvorgangs konnte nicht gesendet werden (%1 von %2 Bytes gingen "
                      "hinaus)."},
    {ChunkShort, "Die Maus hat nur %1 der %2 Bytes des Blocks angenommen."},
    {ChunkFailed, "Der Block mit %1 Bytes konnte nicht geschrieben werden."},
    {AckShort, "Die Bestätigung brachte %1 von %2 Bytes."},
    {AckEmpty, "Die Bestätigung kam leer an."},
    {AckUnread, "Die Bestätigung konnte nicht gelesen werden."},
    {UpdateCommandFailed, "Der Update-Befehl konnte nicht gesendet werden (%1 von %2 Bytes gingen hinaus)."},
    {VersionMismatch, "Die Maus meldet Version %1; das Image hat Version %2."},

    {SeveralMiceState, "Es wurde nichts geschrieben. Trennen Sie die anderen Mäuse im Update-Modus oder "
                       "beenden Sie deren Update-Modus, und klicken Sie dann auf „Wiederholen“."},
    {NothingWritten, "Es wurde nichts geschrieben: Die Maus behält ihre Firmware."},
    {NothingWrittenVersion, "Es wurde nichts geschrieben: Die Maus behält ihre Firmware (Version %1)."},
    {CheckAndRetry, "Prüfen Sie, ob sie angeschlossen ist und sich im Update-Modus befindet, und klicken Sie dann "
                    "auf „Aktualisieren“, um es erneut zu versuchen."},
    {RetryWhenReady, "Klicken Sie auf „Aktualisieren“, um sie zu aktualisieren, wenn Sie bereit sind."},
    {TakingDataState, "Die Maus behält ihre alte Firmware (Version %1), antwortet aber nicht mehr, bis sie getrennt "
                      "wird: Trennen Sie sie und schließen Sie sie im Update-Modus wieder an. Der Updater findet sie "
                      "dann wieder."},
    {KeepsOldFirmware, "Die Maus behält ihre alte Firmware (Version %1)."},
    {NotCommittedState, "Alle Teile des Images wurden gesendet, aber die Maus wurde nicht angewiesen, es zu "
                        "übernehmen: Sie behält ihre alte Firmware (Version %1). Klicken Sie auf „Aktualisieren“, um "
                        "sie erneut zu aktualisieren."},
    {MayHaveCommittedState, "Die Maus hat möglicherweise Version %1 übernommen, oder auf ihr läuft noch Version %2. "
                            "Trennen Sie sie und schließen Sie sie im Update-Modus wieder an: Der Updater zeigt dann "
                            "die Version, die auf der Maus läuft. Ist es nicht %1, aktualisieren Sie sie erneut."},
    {KeptItsFirmwareState, "Die Maus hat das Image nicht übernommen und behält die Firmware, die sie meldet. Klicken "
                           "Sie auf „Aktualisieren“, um es erneut zu versuchen; schlägt es auf dieselbe Weise fehl, "
                           "passt das Image möglicherweise nicht zu dieser Maus."},

    {NoFailure, "Die Bibliothek hat keinen Fehler gemeldet."},
    {NoLibraryMessage, "Die Bibliothek hat zu diesem Fehler keine Meldung aufgezeichnet."},
    {LibraryMessage, "Meldung der Bibliothek: %1"},
};

static_assert(CompleteTable(kGermanWords), "every id has its text, in the order of the ids");
