#include "programs/quorvel-update/Words.h"

std::string FlashSaidText(const FlashReport& report)
{
    const std::string message = FlashMessageText(report);
    switch (report.outcome) {
    case UpdateOutcome::SameVersion: return message + "; --allow-reinstall to write it anyway";
    case UpdateOutcome::OlderVersion: return message + "; --allow-older to write it anyway";
    default: break;
    }
    return message;
}

std::string FlashStateText(const FlashReport& report)
{
    return report.stepped ? MouseStateText(report.failure, report.facts, report.oldVersion, report.imageVersion) : "";
}

JsonLine FlashJson(const FlashReport& report)
{
    return FlashDocument(report, FlashMessageText(report), FlashStateText(report));
}
