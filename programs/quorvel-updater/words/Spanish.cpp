#include "programs/quorvel-updater/words/WordTable.h"

using enum WindowText;

// Español. La fuente es English.cpp; las reglas están en WordTable.h.
constexpr WordEntry kSpanishWords[kWordCount] = {
    {Title, "Quorvel Updater"},
    {MouseLabel, "Ratón:"},
    {RetryButton, "&Reintentar"},
    {ImageLabel, "Firmware:"},
    {ChooseButton, "Elegir arc&hivo..."},
    {EmbeddedButton, "Usar la imagen inte&grada"},
    {DriverButton, "Instalación del contr&olador..."},
    {UpdateButton, "&Actualizar"},
    {DetailsButton, "&Detalles"},
    {DetailsLabel, "Detalles de la actualización:"},
    {CopyButton, "&Copiar informe"},
    {CloseButton, "C&errar"},
    {ChooseTitle, "Elegir una imagen de firmware"},
    {ImageFilesFilter, "Imágenes de firmware (*.s19)"},
    {AllFilesFilter, "Todos los archivos (*.*)"},
    {Usage, "Uso: quorvel-updater [IMAGEN.s19]\r\n\r\nIMAGEN: la imagen de firmware que se va a escribir; sin ella, "
            "la imagen que acompaña al actualizador."},
    {NoWorker, "El actualizador no pudo iniciar su subproceso de trabajo."},

    {Searching, "Buscando el ratón..."},
    {MouseReady, "Versión de firmware %1. El ratón admite actualizaciones de firmware."},
    {MouseNotWriteable, "Versión de firmware %1. El ratón no admite actualizaciones de firmware en este momento: "
                        "vuelva a ponerlo en modo de actualización y haga clic en «Reintentar»."},
    {NoMouse, "No se encontró ningún ratón en modo de actualización. Conecte el ratón y póngalo en modo de "
              "actualización: el actualizador lo encuentra por sí solo."},
    {DriverAdviceWow64, "Si el ratón está conectado y en modo de actualización, puede que falte su controlador. El "
                        "controlador no forma parte de este actualizador: viene con el paquete de controladores del "
                        "ratón. En Windows de 64 bits, el actualizador no puede instalarlo por sí mismo: un "
                        "administrador lo instala una vez, en un símbolo del sistema abierto como administrador en "
                        "la carpeta del paquete de controladores, con\r\n\r\npnputil /add-driver bulknelta64.inf "
                        "/install\r\n\r\ny después vuelve a conectar el ratón en modo de actualización."},
    {DriverAdvice, "Si el ratón está conectado y en modo de actualización, puede que falte su controlador. El "
                   "controlador no forma parte de este actualizador: viene con el paquete de controladores del "
                   "ratón. Un administrador lo instala una vez, en un símbolo del sistema abierto como administrador "
                   "en la carpeta del paquete de controladores, con\r\n\r\npnputil /add-driver bulknelta32.inf "
                   "/install\r\n\r\ny después vuelve a conectar el ratón en modo de actualización."},
    {SeveralMice, "Se encontraron %1 ratones en modo de actualización. Deje solo el que va a actualizar: desconecte "
                  "los demás o sáquelos del modo de actualización y haga clic en «Reintentar»."},
    {LibraryNotLoaded, "El actualizador está incompleto: no se puede cargar %1: %2. Vuelva a instalarlo."},
    {LibraryNoExport, "El actualizador está incompleto: a Quorvel.dll le falta la función %1. Vuelva a instalarlo."},
    {MouseUnread, "Se encontró el ratón, pero no se pudo leer."},
    {PressRetry, "Haga clic en «Reintentar» para volver a intentarlo."},
    {ReplugAndRestart, "Si una actualización se detuvo mientras escribía en el ratón, este no responde hasta que se "
                       "desconecta: desconéctelo y vuelva a conectarlo en modo de actualización. El actualizador lo "
                       "vuelve a encontrar."},
    {PlugInAndRestart, "Vuelva a conectarlo en modo de actualización: el actualizador lo vuelve a encontrar."},
    {MouseAwaitsReplug, "Esperando a que el ratón se desconecte y se vuelva a conectar en modo de actualización."},

    {VerdictAvailable, "Hay una actualización disponible: el ratón tiene la versión %1 y este actualizador trae la "
                       "versión %2."},
    {VerdictUpToDate, "El ratón está actualizado: tiene la versión %1, la que trae este actualizador."},
    {VerdictNewer, "El ratón tiene una versión más reciente (%1) que la que trae este actualizador (%2)."},
    {ImageChecking, "Comprobando la imagen..."},
    {ImageGoodEmbedded, "Imagen integrada: versión %1."},
    {ImageGoodFile, "%1: versión %2."},
    {ImageRefusedEmbedded, "La imagen integrada del actualizador está dañada. Vuelva a instalar el actualizador."},
    {ImageDamaged, "El archivo %1 está dañado. Elija otro archivo."},
    {ImageNotFirmware, "El archivo %1 no es un firmware para este ratón. Elija otro archivo."},
    {ImageUnreadable, "No se pudo leer el archivo: %1. Elija otro archivo."},
    {EmbeddedUnreadable, "El actualizador no pudo leer su imagen integrada: %1."},
    {EmbeddedNotExported, "El actualizador no pudo leer su imagen integrada. Vuelva a instalarlo."},
    {DetailRecord, "%1, línea %2: %3"},
    {DetailChecksum, "%1, línea %2: los bytes del registro dan la suma de comprobación %3, el registro indica %4."},
    {DetailNoVersion, "%1, línea 1: la cabecera no indica una versión en la forma «QVFW <versión>»."},
    {DetailVersion, "%1, línea 1: la versión «%2» de la cabecera no es un número mayor que 0."},
    {DetailTooLarge, "%1 contiene más de %2 bytes, lo máximo que admite el ratón."},
    {ConfirmReinstall, "El ratón ya tiene la versión %1. ¿Escribir de nuevo la versión %2?\r\n\r\nUna reinstalación "
                       "no se puede comprobar: el ratón indica la misma versión tanto si aceptó la imagen como si no."},
    {ConfirmOlder, "La versión %1 es anterior a la %2 del ratón. ¿Escribir la versión anterior?"},
    {Declined, "No se escribió nada: el ratón conserva la versión %1."},

    {DoNotUnplug, "No desconecte el ratón ni cierre el programa hasta que termine la actualización."},
    {StepProgress, "Paso %1 de %2: %3."},
    {Bytes, "%1 de %2 bytes, bloque %3 de %4"},
    {PhasePreparing, "Preparando la actualización..."},
    {PhaseWriting, "Escribiendo el firmware..."},
    {PhaseChecking, "Comprobando el nuevo firmware..."},
    {PercentDone, "%1 %% completado"},
    {PercentSecondsLeft, "%1 %% completado, quedan unos %2 s"},
    {PercentMinutesLeft, "%1 %% completado, quedan unos %2 min"},
    {StopQuestion, "¿Detener la actualización antes del siguiente bloque?\r\n\r\nPrimero se termina el bloque que se "
                   "está enviando. El ratón conserva su firmware anterior, pero una vez empezada la escritura no "
                   "responde hasta que se desconecta y se vuelve a conectar en modo de actualización."},
    {Stopping, "Deteniendo antes del siguiente bloque..."},
    {Committing, "Se indicó al ratón que aplique la imagen: la actualización espera su nueva versión antes de "
                 "terminar."},
    {ClipboardFailed, "No se pudo copiar el informe en el portapapeles."},

    {StepConnect, "conectando con el ratón"},
    {StepReadVersion, "leyendo la versión del firmware"},
    {StepQueryWriteable, "preguntando si el ratón admite escrituras de firmware"},
    {StepInitialise, "preparando la actualización"},
    {StepInitWrite, "preparando la escritura"},
    {StepWriteChunk, "escribiendo los bloques"},
    {StepReadChunkAck, "leyendo las confirmaciones de los bloques"},
    {StepUpdate, "enviando la orden de actualización"},
    {StepReadUpdateAck, "leyendo la confirmación de la actualización"},
    {StepReadNewVersion, "leyendo la nueva versión del firmware"},
    {StepCheckNewVersion, "comprobando la nueva versión del firmware"},

    {AtConnect, "al conectar con el ratón"},
    {AtReadVersion, "al leer la versión del firmware"},
    {AtQueryWriteable, "al preguntar si el ratón admite escrituras de firmware"},
    {AtInitialise, "al preparar la actualización"},
    {AtInitWrite, "al preparar la escritura"},
    {AtWriteChunk, "al escribir el bloque %1 de %2"},
    {AtReadChunkAck, "al leer la confirmación del bloque %1 de %2"},
    {AtUpdate, "al enviar la orden de actualización"},
    {AtReadUpdateAck, "al leer la confirmación de la actualización"},
    {AtReadNewVersion, "al leer la nueva versión del firmware"},
    {AtCheckNewVersion, "al comprobar la nueva versión del firmware"},

    {Updated, "Firmware actualizado: %1 → %2"},
    {UpdatedTo, "Firmware actualizado a la versión %1."},
    {EndStopped, "Se detuvo la actualización."},
    {EndFailed, "La actualización falló."},
    {Unverified, "Se escribió la imagen y se confirmó cada parte, pero el ratón ya tenía la versión %1: no se puede "
                 "comprobar si aceptó la imagen."},
    {VersionChanged, "No se escribió nada: el ratón tiene ahora la versión %1. Haga clic en «Actualizar» para "
                     "escribir la imagen en él."},
    {FailedAt, "La actualización falló en el paso %1 de %2, %3."},
    {StoppedBefore, "Actualización detenida antes del paso %1 de %2, %3."},
    {StoppedDuringChunks, "Actualización detenida durante el paso %1 de %2, antes del bloque %3 de %4."},

    {WaitTimedOutReading, "El ratón no respondió en %1 s."},
    {WaitTimedOutWriting, "El ratón no aceptó los datos en %1 s."},
    {DriverTimedOutReading, "El ratón no respondió dentro del tiempo límite del controlador."},
    {DriverTimedOutWriting, "El ratón no aceptó los datos dentro del tiempo límite del controlador."},
    {Disconnected, "El ratón se desconectó."},
    {Damaged, "Los datos se dañaron por el camino."},
    {DeviceFailure, "El ratón o su controlador notificó un error."},
    {Cancelled, "Se canceló la transferencia."},
    {NoPipes, "No se encontraron las canalizaciones del ratón: puede que falte su controlador."},
    {AccessDenied, "Se denegó el acceso al ratón."},
    {CountFailed, "No se pudieron contar los ratones en modo de actualización."},
    {NoMouseConnected, "No hay ningún ratón conectado en modo de actualización."},
    {PipesNotOpened, "Se encontró el ratón, pero no se pudo abrir la conexión con él."},
    {NoVersion, "El ratón no indicó ninguna versión de firmware."},
    {NoNewVersion, "El ratón no indicó ninguna versión de firmware después de la actualización."},
    {NotWriteable, "El ratón no admite actualizaciones de firmware."},
    {WriteQueryFailed, "No se pudo preguntar al ratón si admite actualizaciones de firmware."},
    {InitialisationFailed, "No se pudo enviar el inicio de la actualización o no tuvo respuesta."},
    {InitialisationRefused, "El ratón rechazó el inicio de la actualización (su respuesta fue %1)."},
    {WriteInitFailed, "No se pudo enviar el inicio de la escritura (salieron %1 de %2 bytes)."},
    {ChunkShort, "El ratón solo aceptó %1 de los %2 bytes del bloque."},
    {ChunkFailed, "No se pudo escribir el bloque de %1 bytes."},
    {AckShort, "La confirmación trajo %1 de %2 bytes."},
    {AckEmpty, "La confirmación llegó vacía."},
    {AckUnread, "No se pudo leer la confirmación."},
    {UpdateCommandFailed, "No se pudo enviar la orden de actualización (salieron %1 de %2 bytes)."},
    {VersionMismatch, "El ratón indica la versión %1; la imagen es de la versión %2."},

    {SeveralMiceState, "No se escribió nada. Desconecte los demás ratones en modo de actualización, o sáquelos de ese "
                       "modo, y haga clic en «Reintentar»."},
    {NothingWritten, "No se escribió nada: el ratón conserva su firmware."},
    {NothingWrittenVersion, "No se escribió nada: el ratón conserva su firmware (versión %1)."},
    {CheckAndRetry, "Compruebe que está conectado y en modo de actualización, y haga clic en «Actualizar» para "
                    "intentarlo de nuevo."},
    {RetryWhenReady, "Haga clic en «Actualizar» para actualizarlo cuando esté listo."},
    {TakingDataState, "El ratón conserva su firmware anterior (versión %1), pero no responde hasta que se "
                      "desconecta: desconéctelo y vuelva a conectarlo en modo de actualización. El actualizador lo "
                      "vuelve a encontrar."},
    {KeepsOldFirmware, "El ratón conserva su firmware anterior (versión %1)."},
    {NotCommittedState, "Se enviaron todas las partes de la imagen, pero no se indicó al ratón que la aplicara: "
                        "conserva su firmware anterior (versión %1). Haga clic en «Actualizar» para actualizarlo de "
                        "nuevo."},
    {MayHaveCommittedState, "Puede que el ratón haya aplicado la versión %1, o que siga con la versión %2. "
                            "Desconéctelo y vuelva a conectarlo en modo de actualización: el actualizador mostrará "
                            "entonces la versión que tiene el ratón. Si no es la %1, vuelva a actualizarlo."},
    {KeptItsFirmwareState, "El ratón no aceptó la imagen y conserva el firmware que indica. Haga clic en "
                           "«Actualizar» para intentarlo de nuevo; si vuelve a fallar de la misma manera, puede que "
                           "la imagen no sea adecuada para este ratón."},

    {NoFailure, "La biblioteca no notificó ningún error."},
    {NoLibraryMessage, "La biblioteca no registró ningún mensaje para este error."},
    {LibraryMessage, "Mensaje de la biblioteca: %1"},
};

static_assert(CompleteTable(kSpanishWords), "every id has its text, in the order of the ids");
