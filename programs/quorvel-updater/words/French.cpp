#include "programs/quorvel-updater/words/WordTable.h"

using enum WindowText;

// Français. La source est English.cpp ; les règles sont dans WordTable.h. L'espace insécable
// (\u00a0) précède « : », « ; » et « ? » et borde l'intérieur des guillemets.
constexpr WordEntry kFrenchWords[kWordCount] = {
    {Title, "Quorvel Updater"},
    {MouseLabel, "Souris\u00a0:"},
    {RetryButton, "&Réessayer"},
    {ImageLabel, "Micrologiciel\u00a0:"},
    {ChooseButton, "&Choisir un fichier..."},
    {EmbeddedButton, "Utiliser l'image &intégrée"},
    {DriverButton, "Installation du pi&lote..."},
    {UpdateButton, "&Mettre à jour"},
    {DetailsButton, "&Détails"},
    {DetailsLabel, "Détails de la mise à jour\u00a0:"},
    {CopyButton, "Co&pier le rapport"},
    {CloseButton, "&Fermer"},
    {ChooseTitle, "Choisir une image du micrologiciel"},
    {ImageFilesFilter, "Images du micrologiciel (*.s19)"},
    {AllFilesFilter, "Tous les fichiers (*.*)"},
    {Usage, "Utilisation\u00a0: quorvel-updater [IMAGE.s19]\r\n\r\nIMAGE\u00a0: l'image du micrologiciel à "
            "écrire\u00a0; sans elle, l'image fournie avec le programme de mise à jour."},
    {NoWorker, "Le programme de mise à jour n'a pas pu démarrer son thread de travail."},

    {Searching, "Recherche de la souris..."},
    {MouseReady, "Micrologiciel version %1. La souris accepte les mises à jour du micrologiciel."},
    {MouseNotWriteable, "Micrologiciel version %1. La souris n'accepte pas de mise à jour du micrologiciel pour "
                        "l'instant\u00a0: remettez-la en mode de mise à jour, puis cliquez sur "
                        "«\u00a0Réessayer\u00a0»."},
    {NoMouse, "Aucune souris en mode de mise à jour n'a été trouvée. Branchez la souris et mettez-la en mode de mise "
              "à jour\u00a0: le programme de mise à jour la trouve de lui-même."},
    {DriverAdviceWow64, "Si la souris est branchée et en mode de mise à jour, son pilote manque peut-être. Le pilote "
                        "ne fait pas partie de ce programme de mise à jour\u00a0: il est fourni avec le paquet de "
                        "pilotes de la souris. Sous Windows 64\u00a0bits, le programme de mise à jour ne peut pas "
                        "l'installer lui-même\u00a0: un administrateur l'installe une fois, dans une invite de "
                        "commandes ouverte en tant qu'administrateur dans le dossier du paquet de pilotes, "
                        "avec\r\n\r\npnputil /add-driver bulknelta64.inf /install\r\n\r\npuis rebranche la souris en "
                        "mode de mise à jour."},
    {DriverAdvice, "Si la souris est branchée et en mode de mise à jour, son pilote manque peut-être. Le pilote ne "
                   "fait pas partie de ce programme de mise à jour\u00a0: il est fourni avec le paquet de pilotes de "
                   "la souris. Un administrateur l'installe une fois, dans une invite de commandes ouverte en tant "
                   "qu'administrateur dans le dossier du paquet de pilotes, avec\r\n\r\npnputil /add-driver "
                   "bulknelta32.inf /install\r\n\r\npuis rebranche la souris en mode de mise à jour."},
    {SeveralMice, "%1 souris en mode de mise à jour ont été trouvées. Ne laissez que celle à mettre à jour\u00a0: "
                  "débranchez les autres ou faites-les sortir du mode de mise à jour, puis cliquez sur "
                  "«\u00a0Réessayer\u00a0»."},
    {LibraryNotLoaded, "Le programme de mise à jour est incomplet\u00a0: %1 ne peut pas être chargé\u00a0: %2. Réinstallez-le."},
    {LibraryNoExport, "Le programme de mise à jour est incomplet\u00a0: il manque la fonction %1 à Quorvel.dll. Réinstallez-le."},
    {MouseUnread, "La souris a été trouvée, mais elle n'a pas pu être lue."},
    {PressRetry, "Cliquez sur «\u00a0Réessayer\u00a0» pour essayer de nouveau."},
    {ReplugAndRestart, "Si une mise à jour s'est arrêtée pendant l'écriture, la souris ne répond plus tant qu'elle "
                       "n'a pas été débranchée\u00a0: débranchez-la et rebranchez-la en mode de mise à jour. Le "
                       "programme de mise à jour la retrouve alors."},
    {PlugInAndRestart, "Rebranchez-la en mode de mise à jour\u00a0: le programme de mise à jour la retrouve alors."},
    {MouseAwaitsReplug, "En attente du débranchement de la souris et de son rebranchement en mode de mise à jour."},

    {VerdictAvailable, "Une mise à jour est disponible\u00a0: la souris exécute la version %1, ce programme de mise "
                       "à jour apporte la version %2."},
    {VerdictUpToDate, "La souris est à jour\u00a0: elle exécute la version %1, celle qu'apporte ce programme de mise "
                      "à jour."},
    {VerdictNewer, "La souris exécute une version plus récente (%1) que celle qu'apporte ce programme de mise à jour "
                   "(%2)."},
    {ImageChecking, "Vérification de l'image..."},
    {ImageGoodEmbedded, "Image intégrée\u00a0: version %1."},
    {ImageGoodFile, "%1\u00a0: version %2."},
    {ImageRefusedEmbedded, "L'image intégrée du programme de mise à jour est endommagée. Réinstallez le programme de mise à jour."},
    {ImageDamaged, "Le fichier %1 est endommagé. Choisissez un autre fichier."},
    {ImageNotFirmware, "Le fichier %1 n'est pas un micrologiciel pour cette souris. Choisissez un autre fichier."},
    {ImageUnreadable, "Le fichier n'a pas pu être lu\u00a0: %1. Choisissez un autre fichier."},
    {EmbeddedUnreadable, "Le programme de mise à jour n'a pas pu lire son image intégrée\u00a0: %1."},
    {EmbeddedNotExported, "Le programme de mise à jour n'a pas pu lire son image intégrée. Réinstallez-le."},
    {DetailRecord, "%1, ligne %2\u00a0: %3"},
    {DetailChecksum, "%1, ligne %2\u00a0: les octets de l'enregistrement donnent la somme de contrôle %3, l'enregistrement indique %4."},
    {DetailNoVersion, "%1, ligne 1\u00a0: l'en-tête n'indique pas de version sous la forme «\u00a0QVFW <version>\u00a0»."},
    {DetailVersion, "%1, ligne 1\u00a0: la version «\u00a0%2\u00a0» de l'en-tête n'est pas un nombre supérieur à 0."},
    {DetailTooLarge, "%1 contient plus de %2\u00a0octets, le maximum que la souris accepte."},
    {ConfirmReinstall, "La souris exécute déjà la version %1. Écrire de nouveau la version %2\u00a0?\r\n\r\nUne "
                       "réinstallation ne peut pas être prouvée\u00a0: la souris indique la même version, qu'elle ait "
                       "pris l'image ou non."},
    {ConfirmOlder, "La version %1 est plus ancienne que la version %2 de la souris. Écrire la version plus "
                   "ancienne\u00a0?"},
    {Declined, "Rien n'a été écrit\u00a0: la souris conserve la version %1."},

    {DoNotUnplug, "Ne débranchez pas la souris et ne fermez pas le programme avant la fin de la mise à jour."},
    {StepProgress, "Étape %1 sur %2\u00a0: %3."},
    {Bytes, "%1 octets sur %2, bloc %3 sur %4"},
    {PhasePreparing, "Préparation de la mise à jour..."},
    {PhaseWriting, "Écriture du micrologiciel..."},
    {PhaseChecking, "Vérification du nouveau micrologiciel..."},
    {PercentDone, "%1\u00a0%% effectués"},
    {PercentSecondsLeft, "%1\u00a0%% effectués, environ %2\u00a0s restantes"},
    {PercentMinutesLeft, "%1\u00a0%% effectués, environ %2\u00a0min restantes"},
    {StopQuestion, "Arrêter la mise à jour avant le prochain bloc\u00a0?\r\n\r\nLe bloc en cours d'envoi est d'abord "
                   "terminé. La souris conserve son ancien micrologiciel, mais une fois l'écriture commencée, elle ne "
                   "répond plus tant qu'elle n'a pas été débranchée puis rebranchée en mode de mise à jour."},
    {Stopping, "Arrêt avant le prochain bloc..."},
    {Committing, "La souris a reçu l'ordre de valider l'image\u00a0: la mise à jour attend sa nouvelle version avant "
                 "de se terminer."},
    {ClipboardFailed, "Le rapport n'a pas pu être copié dans le presse-papiers."},

    {StepConnect, "connexion à la souris"},
    {StepReadVersion, "lecture de la version du micrologiciel"},
    {StepQueryWriteable, "vérification que la souris accepte l'écriture du micrologiciel"},
    {StepInitialise, "préparation de la mise à jour"},
    {StepInitWrite, "préparation de l'écriture"},
    {StepWriteChunk, "écriture des blocs"},
    {StepReadChunkAck, "lecture des accusés de réception des blocs"},
    {StepUpdate, "envoi de la commande de mise à jour"},
    {StepReadUpdateAck, "lecture de l'accusé de réception de la mise à jour"},
    {StepReadNewVersion, "lecture de la nouvelle version du micrologiciel"},
    {StepCheckNewVersion, "vérification de la nouvelle version du micrologiciel"},

    {AtConnect, "connexion à la souris"},
    {AtReadVersion, "lecture de la version du micrologiciel"},
    {AtQueryWriteable, "vérification que la souris accepte l'écriture du micrologiciel"},
    {AtInitialise, "préparation de la mise à jour"},
    {AtInitWrite, "préparation de l'écriture"},
    {AtWriteChunk, "écriture du bloc %1 sur %2"},
    {AtReadChunkAck, "lecture de l'accusé de réception du bloc %1 sur %2"},
    {AtUpdate, "envoi de la commande de mise à jour"},
    {AtReadUpdateAck, "lecture de l'accusé de réception de la mise à jour"},
    {AtReadNewVersion, "lecture de la nouvelle version du micrologiciel"},
    {AtCheckNewVersion, "vérification de la nouvelle version du micrologiciel"},

    {Updated, "Micrologiciel mis à jour\u00a0: %1 → %2"},
    {UpdatedTo, "Micrologiciel mis à jour en version %1."},
    {EndStopped, "La mise à jour a été arrêtée."},
    {EndFailed, "La mise à jour a échoué."},
    {Unverified, "L'image a été écrite et chaque partie confirmée, mais la souris exécutait déjà la version %1\u00a0: "
                 "rien ne prouve qu'elle a pris l'image."},
    {VersionChanged, "Rien n'a été écrit\u00a0: la souris exécute maintenant la version %1. Cliquez sur "
                     "«\u00a0Mettre à jour\u00a0» pour y écrire l'image."},
    {FailedAt, "La mise à jour a échoué à l'étape %1 sur %2 (%3)."},
    {StoppedBefore, "Mise à jour arrêtée avant l'étape %1 sur %2 (%3)."},
    {StoppedDuringChunks, "Mise à jour arrêtée pendant l'étape %1 sur %2, avant le bloc %3 sur %4."},

    {WaitTimedOutReading, "La souris n'a pas répondu dans un délai de %1\u00a0s."},
    {WaitTimedOutWriting, "La souris n'a pas accepté les données dans un délai de %1\u00a0s."},
    {DriverTimedOutReading, "La souris n'a pas répondu dans le délai imparti par le pilote."},
    {DriverTimedOutWriting, "La souris n'a pas accepté les données dans le délai imparti par le pilote."},
    {Disconnected, "La souris a été déconnectée."},
    {Damaged, "Les données ont été endommagées en chemin."},
    {DeviceFailure, "La souris ou son pilote a signalé une défaillance."},
    {Cancelled, "Le transfert a été annulé."},
    {NoPipes, "Les canaux de la souris sont introuvables\u00a0: son pilote manque peut-être."},
    {AccessDenied, "L'accès à la souris a été refusé."},
    {CountFailed, "Les souris en mode de mise à jour n'ont pas pu être comptées."},
    {NoMouseConnected, "Aucune souris en mode de mise à jour n'est connectée."},
    {PipesNotOpened, "La souris a été trouvée, mais la connexion avec elle n'a pas pu être ouverte."},
    {NoVersion, "La souris n'a indiqué aucune version du micrologiciel."},
    {NoNewVersion, "La souris n'a indiqué aucune version du micrologiciel après la mise à jour."},
    {NotWriteable, "La souris n'accepte pas les mises à jour du micrologiciel."},
    {WriteQueryFailed, "Impossible de demander à la souris si elle accepte les mises à jour du micrologiciel."},
    {InitialisationFailed, "Le début de la mise à jour n'a pas pu être envoyé ou est resté sans réponse."},
    {InitialisationRefused, "La souris a refusé le début de la mise à jour (sa réponse était %1)."},
    {WriteInitFailed, "Le début de l'écriture n'a pas pu être envoyé (%1 octets sur %2 sont partis)."},
    {ChunkShort, "La souris n'a pris que %1 des %2 octets du bloc."},
    {ChunkFailed, "Le bloc de %1\u00a0octets n'a pas pu être écrit."},
    {AckShort, "L'accusé de réception a apporté %1 octets sur %2."},
    {AckEmpty, "L'accusé de réception est arrivé vide."},
    {AckUnread, "L'accusé de réception n'a pas pu être lu."},
    {UpdateCommandFailed, "La commande de mise à jour n'a pas pu être envoyée (%1 octets sur %2 sont partis)."},
    {VersionMismatch, "La souris indique la version %1\u00a0; l'image est en version %2."},

    {SeveralMiceState, "Rien n'a été écrit. Débranchez les autres souris en mode de mise à jour, ou faites-les sortir "
                       "de ce mode, puis cliquez sur «\u00a0Réessayer\u00a0»."},
    {NothingWritten, "Rien n'a été écrit\u00a0: la souris conserve son micrologiciel."},
    {NothingWrittenVersion, "Rien n'a été écrit\u00a0: la souris conserve son micrologiciel (version %1)."},
    {CheckAndRetry, "Vérifiez qu'elle est branchée et en mode de mise à jour, puis cliquez sur «\u00a0Mettre à "
                    "jour\u00a0» pour réessayer."},
    {RetryWhenReady, "Cliquez sur «\u00a0Mettre à jour\u00a0» pour la mettre à jour lorsque vous êtes prêt."},
    {TakingDataState, "La souris conserve son ancien micrologiciel (version %1), mais ne répond plus tant qu'elle "
                      "n'a pas été débranchée\u00a0: débranchez-la et rebranchez-la en mode de mise à jour. Le "
                      "programme de mise à jour la retrouve alors."},
    {KeepsOldFirmware, "La souris conserve son ancien micrologiciel (version %1)."},
    {NotCommittedState, "Toutes les parties de l'image ont été envoyées, mais la souris n'a pas reçu l'ordre de la "
                        "valider\u00a0: elle conserve son ancien micrologiciel (version %1). Cliquez sur "
                        "«\u00a0Mettre à jour\u00a0» pour la mettre à jour de nouveau."},
    {MayHaveCommittedState, "La souris a peut-être validé la version %1, ou exécute peut-être encore la version %2. "
                            "Débranchez-la et rebranchez-la en mode de mise à jour\u00a0: le programme de mise à "
                            "jour affiche alors la version qu'exécute la souris. Si ce n'est pas la %1, mettez-la à "
                            "jour de nouveau."},
    {KeptItsFirmwareState, "La souris n'a pas pris l'image et conserve le micrologiciel qu'elle indique. Cliquez sur "
                           "«\u00a0Mettre à jour\u00a0» pour réessayer\u00a0; si la mise à jour échoue de la même "
                           "façon, l'image ne convient peut-être pas à cette souris."},

    {NoFailure, "La bibliothèque n'a signalé aucune défaillance."},
    {NoLibraryMessage, "La bibliothèque n'a enregistré aucun message pour cette défaillance."},
    {LibraryMessage, "Message de la bibliothèque\u00a0: %1"},
};

static_assert(CompleteTable(kFrenchWords), "every id has its text, in the order of the ids");
