// Quorvel Updater's window as a person uses it: quorvel-updater.exe beside
// Quorvel.dll under Wine on an X display of its own, driven from another
// process by qv_wine_window_driver.exe, against the device model. Each
// scenario checks what the window said, the exit status the updater left and
// what the mouse holds afterwards.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "programs/quorvel-updater/ControlIds.h"
#include "programs/quorvel-updater/WindowWords.h"
#include "tests/common/JsonObject.h"
#include "tests/wine/sim/Harness.h"
#include "tests/wine/sim/ModelChecks.h"

namespace qvwine {

namespace {

std::string Id(int id)
{
    return std::to_string(id);
}

// Driver steps, each "NAME ID ..." with the control's number.
std::string Wait(int control, const std::string& text)
{
    return "wait " + Id(control) + " " + text;
}

std::string Enabled(int control, bool enabled)
{
    return "enabled " + Id(control) + (enabled ? " 1" : " 0");
}

std::string Visible(int control, bool shown)
{
    return "visible " + Id(control) + (shown ? " 1" : " 0");
}

std::string Click(int control)
{
    return "click " + Id(control);
}

// Until the control's name for screen readers contains `text`.
std::string Named(int control, const std::string& text)
{
    return "name " + Id(control) + " " + text;
}

std::string Focus(int control)
{
    return "focus " + Id(control);
}

// The steps that see the mouse of an older firmware and the embedded image.
std::vector<std::string> ReadyToUpdate()
{
    return {Wait(IDC_MOUSE, "Firmware version 1.05. The mouse takes firmware updates."),
            Wait(IDC_IMAGE, "Embedded image: version "),
            Wait(IDC_STATUS, "An update is available: the mouse runs version 1.05, this updater brings version "),
            Enabled(IDC_UPDATE, true)};
}

std::vector<std::string> Then(std::vector<std::string> steps, const std::vector<std::string>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

Scenario WindowScenario(const std::string& name, std::vector<std::string> arguments, std::vector<std::string> steps)
{
    Scenario s;
    s.group = "window";
    s.name = name;
    s.window = std::move(arguments);
    s.steps = std::move(steps);
    s.needsModel = true;
    s.limitMs = 30000;
    return s;
}

// The text of the driver step that has this name, the first one.
std::string StepText(const Outcome& o, const std::string& name)
{
    for (const auto& [index, step] : o.steps) {
        if (step.name == name) {
            return step.end.Str("text");
        }
    }
    return {};
}

// The report the Copy button put on the clipboard: the console tool's document.
JsonObject Report(const Outcome& o, Checker& c)
{
    JsonObject doc;
    if (!ParseJsonObject(StepText(o, "clipboard"), &doc)) {
        c.Fail("the clipboard holds no JSON document: " + StepText(o, "clipboard").substr(0, 400));
        doc.clear();
    }
    return doc;
}

void Has(Checker& c, const std::string& what, const std::string& text, const std::string& part)
{
    c.True(text.find(part) != std::string::npos, what + " says \"" + part + "\": " + text);
}

// A failure the window ends with: the report names the step and the error,
// the mouse keeps the firmware it had.
void FailedUpdate(const Outcome& o, Checker& c, const std::string& error, const std::string& step)
{
    c.Eq("updater exit code", o.exitCode, 1);
    const JsonObject doc = Report(o, c);
    if (!doc.empty()) {
        c.Eq("report \"error\"", Shown(doc, "error"), "\"" + error + "\"");
        c.Eq("report \"step\"", Shown(doc, "step"), "\"" + step + "\"");
        c.Eq("report \"verified\"", Shown(doc, "verified"), "false");
    }
    if (const ModelState* m = Model(o, c)) {
        Untouched(c, *m, kOldVersion);
    }
}

// Steps at the end of a failed update: the plain words, the technical ones
// behind Details, the report.
std::vector<std::string> FailureEnd(const std::string& details)
{
    return {Wait(IDC_STATUS, "The update failed.\r\n"), Enabled(IDC_DETAILS, true), Click(IDC_DETAILS),
            Visible(IDC_DETAILS_TEXT, true), Wait(IDC_DETAILS_TEXT, details), "texts", Click(IDC_COPY), "clipboard"};
}

const std::vector<std::string> kCloseWindow = {Click(IDC_CLOSE), "gone"};

// The driver's number of `step`, for an action at it.
int StepNumber(const std::vector<std::string>& steps, const std::string& step)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] == step) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// At the driver's step "await FLAG": `what`, then FLAG, which the step waits for.
Action Awaited(const std::vector<std::string>& steps, const std::string& flag, std::function<void(Run&)> what)
{
    Action action;
    action.when = Action::Begin;
    action.step = StepNumber(steps, "await " + flag);
    action.act = [flag, what = std::move(what)](Run& run) {
        what(run);
        run.Flag(flag);
    };
    return action;
}

// The mouse of a committed update: the image's version, once.
void Committed(const Outcome& o, Checker& c)
{
    c.Eq("updater exit code", o.exitCode, 0);
    if (const ModelState* m = Model(o, c)) {
        c.Eq("model commits", m->commits, 1);
        c.Eq("model version", m->version, ImageVersion(o.context->image));
        c.Bytes("model image", m->image, ReadFileBytes(o.context->image));
    }
}

const Step* FirstTexts(const Outcome& o)
{
    for (const auto& [index, step] : o.steps) {
        if (step.name == "texts") {
            return &step;
        }
    }
    return nullptr;
}

const Step* LastTexts(const Outcome& o)
{
    const Step* texts = nullptr;
    for (const auto& [index, step] : o.steps) {
        texts = step.name == "texts" ? &step : texts;
    }
    return texts;
}

// The window's languages as Wine gives a process its UI language: from
// LC_ALL, which it reads even where the machine has no such locale.
struct LanguageCase {
    const char* tag;
    const char* locale;
    WindowLanguage language;
};

const LanguageCase kLanguageCases[] = {
    {"en", "en_US.UTF-8", WindowLanguage::English},   {"de", "de_AT.UTF-8", WindowLanguage::German},
    {"fr", "fr_FR.UTF-8", WindowLanguage::French},    {"es", "es_ES.UTF-8", WindowLanguage::Spanish},
    {"ja", "ja_JP.UTF-8", WindowLanguage::Japanese},  {"zh", "zh_CN.UTF-8", WindowLanguage::ChineseSimplified},
};

// The text with the arguments known so far, up to the first placeholder
// still open: what a wait can expect before the other numbers are known.
std::string Opening(WindowLanguage language, WindowText id, std::initializer_list<std::string> arguments = {})
{
    const std::string text = SayIn(language, id, arguments);
    return text.substr(0, text.find('%'));
}

// "alt+s" for "&Schließen".
std::string AccessKey(WindowLanguage language, WindowText id)
{
    const std::string text = Template(id, language);
    const size_t at = text.find('&');
    return at + 1 < text.size() ? "alt+" + std::string(1, static_cast<char>(std::tolower(text[at + 1]))) : "";
}

// Each language, a whole update by keyboard alone, typed as a keyboard does:
// Enter presses Update, which has the focus, the Close button's access key
// ends the window; every text the window shows on the way is that
// language's, each whole in its place, and the details box has that
// language's name for screen readers.
void LanguageScenarios(std::vector<Scenario>& out)
{
    for (const LanguageCase& lc : kLanguageCases) {
        const WindowLanguage l = lc.language;
        const std::string tag = lc.tag;
        Scenario s = WindowScenario(
            "keyboard-update-" + tag, {},
            {Wait(IDC_MOUSE, SayIn(l, WindowText::MouseReady, {kOldVersion})),
             Wait(IDC_IMAGE, Opening(l, WindowText::ImageGoodEmbedded)),
             Wait(IDC_STATUS, Opening(l, WindowText::VerdictAvailable, {kOldVersion})), Enabled(IDC_UPDATE, true),
             "shot ready-" + tag, "layout", "focus " + Id(IDC_UPDATE), "key enter", "nodialog 300", "progress 1000",
             Wait(IDC_STATUS, Opening(l, WindowText::UpdatedTo)), "shot updated-" + tag, "layout", "texts",
             Named(IDC_DETAILS_TEXT, Template(WindowText::DetailsLabel, l)),
             "key " + AccessKey(l, WindowText::CloseButton), "gone"});
        s.env = {{"LC_ALL", lc.locale}};
        s.devices = {Mouse()};
        s.check = [l](const Outcome& o, Checker& c) {
            Committed(o, c);
            const std::string version = ImageVersion(o.context->image);
            if (const Step* texts = LastTexts(o)) {
                const auto shown = [texts](int id) { return texts->end.Str("c" + Id(id)); };
                c.Eq("the status", shown(IDC_STATUS), SayIn(l, WindowText::UpdatedTo, {version}));
                c.Eq("the progress", shown(IDC_BYTES), SayIn(l, WindowText::PercentDone, {"100"}));
                Has(c, "the mouse", shown(IDC_MOUSE), SayIn(l, WindowText::MouseReady, {version}));
                c.Eq("the image", shown(IDC_IMAGE), SayIn(l, WindowText::ImageGoodEmbedded, {version}));
                const struct {
                    int control;
                    WindowText text;
                } labels[] = {{IDC_MOUSE_LABEL, WindowText::MouseLabel}, {IDC_IMAGE_LABEL, WindowText::ImageLabel},
                              {IDC_RETRY, WindowText::RetryButton},      {IDC_CHOOSE, WindowText::ChooseButton},
                              {IDC_EMBEDDED, WindowText::EmbeddedButton}, {IDC_DRIVER, WindowText::DriverButton},
                              {IDC_UPDATE, WindowText::UpdateButton},    {IDC_DETAILS, WindowText::DetailsButton},
                              {IDC_COPY, WindowText::CopyButton},        {IDC_CLOSE, WindowText::CloseButton},
                              {IDC_WARNING, WindowText::DoNotUnplug}};
                for (const auto& label : labels) {
                    c.Eq("control " + Id(label.control), shown(label.control), Template(label.text, l));
                }
            }
        };
        out.push_back(s);
    }
}

// The window in the longest language at 144 and 192 DPI, with a file name longer
// than a line: ready, updating, ended with its details, and failed with its
// details, every text whole and nothing over anything else.
void LongLanguageLayoutScenarios(std::vector<Scenario>& out, const LanguageCase& lc)
{
    const std::string name = "firmware-image-for-the-mouse-from-the-support-page-of-25-december-2026-version-1.06-"
                             "release-candidate-3-checked.s19";
    const WindowLanguage l = lc.language;
    for (const int dpi : {144, 192}) {
        for (const bool fails : {false, true}) {
            const std::vector<std::string> ready = {Enabled(IDC_UPDATE, true), Wait(IDC_IMAGE, name), "layout",
                                                    Click(IDC_UPDATE), Visible(IDC_WARNING, true), "layout"};
            const std::vector<std::string> end =
                fails ? std::vector<std::string>{Wait(IDC_STATUS, Opening(l, WindowText::EndFailed)),
                                                 Enabled(IDC_DETAILS, true)}
                      : std::vector<std::string>{Wait(IDC_STATUS, Opening(l, WindowText::UpdatedTo))};
            Scenario s = WindowScenario(
                std::string("layout-") + lc.tag + "-at-" + std::to_string(dpi) + "-dpi-" + (fails ? "failed" : "updated"),
                {"{work}\\" + name},
                Then(Then(ready, end), Then({Click(IDC_DETAILS), Visible(IDC_DETAILS_TEXT, true), "layout", "texts"},
                                            kCloseWindow)));
            s.env = {{"LC_ALL", lc.locale}};
            s.dpi = dpi;
            ModelQuirks quirks;
            // Slow enough chunks that the updating state holds while it is measured.
            quirks.chunkAckDelayMs = 20;
            quirks.stallAfterChunks = fails ? 6 : 0;
            s.devices = {Mouse(quirks)};
            s.prepare = [name](const Context& x, const fs::path& work) {
                fs::copy_file(x.image, work / name, fs::copy_options::overwrite_existing);
            };
            s.check = [dpi, fails](const Outcome& o, Checker& c) {
                if (fails) {
                    c.Eq("updater exit code", o.exitCode, 1);
                } else {
                    Committed(o, c);
                }
                for (const auto& [index, step] : o.steps) {
                    if (step.name == "layout") {
                        c.Eq("the DPI the window ran at", step.end.Int("dpi"), dpi);
                    }
                }
            };
            out.push_back(s);
        }
    }
}

// The pixels of the raw screenshot `shot` inside the rectangle that the
// `where` step reported under `prefix`, each as "R G B".
std::map<std::string, int> Colours(const Outcome& o, const std::string& shot, const Step& where, const std::string& prefix)
{
    constexpr long long kScreenWidth = 1600;  // the X display's, sim/Display.cpp
    const Bytes screen = ReadFileBytes(o.work / (shot + ".rgb"));
    std::map<std::string, int> counts;
    for (long long y = where.end.Int(prefix + "top"); y < where.end.Int(prefix + "bottom"); ++y) {
        for (long long x = where.end.Int(prefix + "left"); x < where.end.Int(prefix + "right"); ++x) {
            const size_t at = static_cast<size_t>((y * kScreenWidth + x) * 3);
            if (y >= 0 && x >= 0 && at + 2 < screen.size()) {
                ++counts[std::to_string(screen[at]) + " " + std::to_string(screen[at + 1]) + " " +
                         std::to_string(screen[at + 2])];
            }
        }
    }
    return counts;
}

// White text on black: the window's background is the scheme's, and the
// status is drawn in its text colour.
void HighContrastScenario(std::vector<Scenario>& out)
{
    Scenario s = WindowScenario("high-contrast", {},
                                Then(ReadyToUpdate(), Then({"where " + Id(IDC_STATUS), "shot high-contrast"}, kCloseWindow)));
    s.colours = {{"Window", "0 0 0"}, {"WindowText", "255 255 255"}, {"ButtonFace", "0 0 0"}, {"ButtonText", "255 255 255"}};
    s.rawShots = true;
    s.devices = {Mouse()};
    s.check = [](const Outcome& o, Checker& c) {
        c.Eq("updater exit code", o.exitCode, 130);
        const Step* where = nullptr;
        for (const auto& [index, step] : o.steps) {
            where = step.name == "where" ? &step : where;
        }
        if (!where) {
            c.Fail("no where step");
            return;
        }
        c.Eq("the system's window colour", where->end.Str("colourwindow"), "0 0 0");
        c.Eq("the system's text colour", where->end.Str("colourwindowtext"), "255 255 255");
        const auto most = [](const std::map<std::string, int>& counts) {
            std::string colour;
            for (const auto& [rgb, count] : counts) {
                colour = colour.empty() || count > counts.at(colour) ? rgb : colour;
            }
            return colour;
        };
        const std::map<std::string, int> window = Colours(o, "high-contrast", *where, "window");
        c.Eq("the window's background", most(window), "0 0 0");
        const std::map<std::string, int> status = Colours(o, "high-contrast", *where, "");
        c.Eq("the status's background", most(status), "0 0 0");
        c.True(status.count("255 255 255") && status.at("255 255 255") > 20,
               "the status's text drawn in white: " + std::to_string(status.count("255 255 255") ? status.at("255 255 255") : 0) +
                   " white pixels of " + std::to_string(status.size()) + " colours");
    };
    out.push_back(s);
}

// Each language, the window's other states for its pictures: no mouse until
// it is plugged in, an update stopped by Escape after the question, and one
// that fails when the mouse is unplugged during the chunks.
void LanguageStateScenarios(std::vector<Scenario>& out)
{
    for (const LanguageCase& lc : kLanguageCases) {
        const WindowLanguage l = lc.language;
        const std::string tag = lc.tag;
        const std::string question = SayIn(l, WindowText::StopQuestion);
        const std::vector<std::string> steps = {
            Wait(IDC_MOUSE, Opening(l, WindowText::NoMouse)), Wait(IDC_IMAGE, Opening(l, WindowText::ImageGoodEmbedded)),
            "shot no-mouse-" + tag, "await plugged", Wait(IDC_MOUSE, SayIn(l, WindowText::MouseReady, {kOldVersion})),
            Enabled(IDC_UPDATE, true), Click(IDC_UPDATE), "progress 30", "shot updating-" + tag, "key escape",
            "dialog " + question.substr(0, question.find('\r')), "answer yes",
            Wait(IDC_STATUS, SayIn(l, WindowText::EndStopped)), Wait(IDC_MOUSE, SayIn(l, WindowText::MouseAwaitsReplug)),
            "shot stopped-" + tag, "await unplugged",
            Wait(IDC_MOUSE, Opening(l, WindowText::NoMouse)), "await plugged-again",
            Wait(IDC_MOUSE, SayIn(l, WindowText::MouseReady, {kOldVersion})), Enabled(IDC_UPDATE, true),
            Click(IDC_UPDATE), "progress 30", "await unplugged-again", Wait(IDC_STATUS, SayIn(l, WindowText::EndFailed)),
            "shot failed-" + tag, "key " + AccessKey(l, WindowText::CloseButton), "gone"};
        Scenario s = WindowScenario("states-" + tag, {}, steps);
        s.env = {{"LC_ALL", lc.locale}};
        ModelQuirks quirks;
        quirks.chunkAckDelayMs = 20;
        s.devices = {Mouse(quirks)};
        s.devices[0].linked = false;
        const auto unplug = [](Run& run) { run.Unplug(0); };
        s.actions = {Awaited(steps, "plugged", [](Run& run) { run.Plug("QVSIM1", true); }),
                     Awaited(steps, "unplugged", unplug),
                     Awaited(steps, "plugged-again", [](Run& run) { run.PlugInAgain(0); }),
                     Awaited(steps, "unplugged-again", unplug)};
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("updater exit code", o.exitCode, 1);
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
}

}  // namespace

void WindowScenarios(std::vector<Scenario>& out)
{
    // The embedded image, and a file chosen with the Open dialog: the same
    // whole update, proven by the version read back.
    for (const bool chosen : {false, true}) {
        std::vector<std::string> steps = ReadyToUpdate();
        if (chosen) {
            steps = Then(steps, {Click(IDC_CHOOSE), "open {work}\\chosen.s19", Wait(IDC_IMAGE, "chosen.s19: version ")});
        } else {
            steps.push_back("shot ready");
        }
        // Enter presses Update, the default button.
        steps = Then(steps, {chosen ? "key enter" : Click(IDC_UPDATE), "nodialog 300", Wait(IDC_STATUS, "Firmware updated to "),
                             Visible(IDC_WARNING, false), Visible(IDC_RETRY, false), "progress 1000", Click(IDC_DETAILS), Visible(IDC_DETAILS_TEXT, true),
                             Named(IDC_DETAILS_TEXT, "Details of the update:"), "texts",
                             Click(IDC_COPY), "clipboard"});
        if (!chosen) {
            steps.push_back("shot updated");
        }
        // Updated, the mouse needs nothing more: Enter is Close's.
        Scenario s = WindowScenario(chosen ? "whole-update-chosen-file" : "whole-update-embedded", {},
                                    Then(steps, chosen ? std::vector<std::string>{"key enter", "gone"} : kCloseWindow));
        s.devices = {Mouse()};
        s.prepare = [](const Context& x, const fs::path& work) {
            fs::copy_file(x.image, work / "chosen.s19", fs::copy_options::overwrite_existing);
        };
        s.check = [chosen](const Outcome& o, Checker& c) {
            c.Eq("updater exit code", o.exitCode, 0);
            const Bytes image = ReadFileBytes(o.context->image);
            const std::string version = ImageVersion(o.context->image);
            const std::string chunks = std::to_string((image.size() + kChunk - 1) / kChunk);
            if (const Step* texts = LastTexts(o)) {
                c.Eq("the status", texts->end.Str("c" + Id(IDC_STATUS)), "Firmware updated to " + version + ".");
                Has(c, "the mouse row", texts->end.Str("c" + Id(IDC_MOUSE)), "Firmware version " + version + ".");
                c.Eq("the progress", texts->end.Str("c" + Id(IDC_BYTES)), "100 % done");
                Has(c, "the details", texts->end.Str("c" + Id(IDC_DETAILS_TEXT)),
                    "Firmware updated: 1.05 \u2192 " + version + "\r\n" + NumberIn(WindowLanguage::English, image.size()) +
                        " of " + NumberIn(WindowLanguage::English, image.size()) + " bytes, chunk " + chunks + " of " +
                        chunks);
            }
            const JsonObject doc = Report(o, c);
            if (!doc.empty()) {
                c.Eq("report \"verified\"", Shown(doc, "verified"), "true");
                c.Eq("report \"newVersion\"", Shown(doc, "newVersion"), "\"" + version + "\"");
                if (chosen) {
                    Has(c, "report \"image\"", Shown(doc, "image"), "chosen.s19\"");
                } else {
                    c.Eq("report \"image\"", Shown(doc, "image"), "\"embedded image\"");
                }
            }
            if (const ModelState* m = Model(o, c)) {
                c.Eq("model commits", m->commits, 1);
                c.Eq("model version", m->version, version);
                c.Bytes("model image", m->image, image);
            }
        };
        out.push_back(s);
    }
    {
        // Plugged in only after the window said it found none.
        const std::vector<std::string> steps =
            Then({Wait(IDC_MOUSE, "No mouse in update mode was found."), Visible(IDC_RETRY, true),
                  Enabled(IDC_UPDATE, false), Wait(IDC_IMAGE, "Embedded image"), "shot no-mouse",
                  Click(IDC_DRIVER), "dialog it comes with the mouse's driver package", "answer ok",
                  "await plugged"},
                 Then(ReadyToUpdate(), kCloseWindow));
        Scenario s = WindowScenario("no-mouse-then-retry", {}, steps);
        s.devices = {Mouse()};
        s.devices[0].linked = false;
        s.actions = {Awaited(steps, "plugged", [](Run& run) { run.Plug("QVSIM1", true); })};
        s.check = [](const Outcome& o, Checker& c) {
            Has(c, "the driver's advice", StepText(o, "dialog"),
                std::string("pnputil /add-driver bulknelta") + (o.context->Wow64() ? "64" : "32") + ".inf /install");
            // Found by the window itself, with no button pressed, soon after the plug.
            const Step& found = o.At(10);
            c.True(found.ended && found.end.Int("ms") < 2500,
                   "the mouse found within 2.5 s of its plug: " + std::to_string(found.end.Int("ms")) + " ms");
            // Closed before any update: nothing was done, which is no success.
            c.Eq("updater exit code", o.exitCode, 130);
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
    {
        // The mouse keeps answering: the window reads it again, and Update is
        // there for the next try, as the words say.
        Scenario s = WindowScenario(
            "refused-initialisation", {},
            Then(ReadyToUpdate(),
                 Then({Click(IDC_UPDATE)},
                      Then(FailureEnd("The update failed at step 4"),
                           Then({Wait(IDC_MOUSE, "Firmware version 1.05."), Enabled(IDC_UPDATE, true),
                                 Visible(IDC_RETRY, false), Enabled(IDC_COPY, true), "texts", "shot failed"},
                                kCloseWindow)))));
        ModelQuirks quirks;
        quirks.initAnswer = 2;
        s.devices = {Mouse(quirks)};
        s.check = [](const Outcome& o, Checker& c) {
            FailedUpdate(o, c, "refused", "initialise");
            if (const Step* texts = LastTexts(o)) {
                const std::string status = texts->end.Str("c" + Id(IDC_STATUS));
                Has(c, "the status", status, "Update");
                c.True(status.find("Retry") == std::string::npos, "the status names no hidden Retry: " + status);
            }
        };
        out.push_back(s);
    }
    {
        // The version read, the write query never answered: a failure the
        // window says as one, with the firmware the mouse reported, not a
        // mouse to put in update mode again.
        Scenario s = WindowScenario(
            "write-query-unanswered", {},
            Then({Wait(IDC_MOUSE, "The mouse could not be asked whether it takes firmware updates. The mouse did not "
                                  "answer within 6 s. Nothing was written: the mouse keeps its firmware (version 1.05)."),
                  Wait(IDC_MOUSE, "unplug it and plug it in again in update mode"), Enabled(IDC_UPDATE, false),
                  Visible(IDC_RETRY, false), "texts"},
                 kCloseWindow));
        ModelQuirks quirks;
        quirks.writeQueryAnswer = -1;
        s.devices = {Mouse(quirks)};
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("updater exit code", o.exitCode, 1);
            if (const Step* texts = LastTexts(o)) {
                const std::string mouse = texts->end.Str("c" + Id(IDC_MOUSE));
                c.True(mouse.find("update mode again, then press Retry") == std::string::npos,
                       "the mouse row asks for no update mode again: " + mouse);
            }
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
    {
        // A version.dll beside the window, as a zip unpacked in Downloads may
        // bring one: the report names the version of the DLL, from the
        // system's version.dll.
        Scenario s = WindowScenario(
            "version-dll-beside-the-window-is-not-used", {},
            Then(ReadyToUpdate(), Then({Click(IDC_UPDATE)}, Then(FailureEnd("The update failed at step 4"), kCloseWindow))));
        ModelQuirks quirks;
        quirks.initAnswer = 2;
        s.devices = {Mouse(quirks)};
        s.besideVersionDouble = true;
        s.env = {{"WINEDLLOVERRIDES", kNativeVersionFirst}};
        s.check = [](const Outcome& o, Checker& c) {
            FailedUpdate(o, c, "refused", "initialise");
            const JsonObject doc = Report(o, c);
            if (!doc.empty()) {
                c.Eq("report \"libraryVersion\"", Shown(doc, "libraryVersion"), "\"" + o.context->projectVersion + "\"");
            }
            PlantedVersionUnused(o, c);
        };
        out.push_back(s);
    }
    {
        Scenario s = WindowScenario(
            "stall-during-chunks", {},
            Then(ReadyToUpdate(), Then({Click(IDC_UPDATE)}, Then(FailureEnd("did not take the data within 2 s"),
                                                                 kCloseWindow))));
        ModelQuirks quirks;
        quirks.stallAfterChunks = 2;
        s.devices = {Mouse(quirks)};
        s.check = [](const Outcome& o, Checker& c) {
            FailedUpdate(o, c, "timeout", "write-chunk");
            const JsonObject doc = Report(o, c);
            c.Eq("report \"bytesSent\"", Shown(doc, "bytesSent"), std::to_string(2 * kChunk));
        };
        out.push_back(s);
    }
    // Stopping during the chunks, by Escape and by the close box: asked
    // first, then the chunk in progress ends and nothing more is sent; the
    // mouse, still taking data, needs plugging in again.
    for (const bool escape : {true, false}) {
        std::vector<std::string> steps = Then(ReadyToUpdate(), {Click(IDC_UPDATE), "progress 30"});
        if (escape) {
            steps.push_back("shot updating");
        }
        steps = Then(steps, {escape ? "key escape" : "close", "dialog Stop the update before the next chunk?",
                             "answer yes", Wait(IDC_STATUS, "The update was stopped.\r\n"), Click(IDC_DETAILS),
                             Wait(IDC_DETAILS_TEXT, "Stopped during step 6 of 8, before chunk "),
                             Wait(IDC_STATUS, "keeps its old firmware"),
                             Wait(IDC_STATUS, "unplug it and plug it in again in update mode"),
                             Click(IDC_COPY), "clipboard"});
        Scenario s = WindowScenario(escape ? "stop-by-escape" : "stop-by-close-box", {}, Then(steps, kCloseWindow));
        ModelQuirks quirks;
        quirks.chunkAckDelayMs = 20;
        s.devices = {Mouse(quirks)};
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("updater exit code", o.exitCode, 130);
            const JsonObject doc = Report(o, c);
            if (!doc.empty()) {
                c.Eq("report \"error\"", Shown(doc, "error"), "\"interrupted\"");
                c.Eq("report \"step\"", Shown(doc, "step"), "\"write-chunk\"");
            }
            const size_t total = ReadFileBytes(o.context->image).size();
            const long long sent = doc.empty() ? -1 : std::atoll(Shown(doc, "bytesSent").c_str());
            c.True(sent % kChunk == 0 && sent >= 3 * static_cast<long long>(kChunk) && sent < static_cast<long long>(total),
                   "whole chunks acknowledged, fewer than the image's: " + std::to_string(sent) + " bytes");
            // The search's two queries, the update's four commands, and no chunk past the stop.
            if (!o.devices.empty()) {
                c.True(static_cast<long long>(o.devices[0].received.size()) <= 6 * 12 + sent,
                       "nothing sent after the acknowledged chunks: " + std::to_string(o.devices[0].received.size()) +
                           " bytes received");
            }
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
    // The keyboard as a person's keys arrive: Update pressed by its access
    // key, or by Space where the focus starts, is disabled for the update;
    // the focus moves on, so Escape still asks to stop.
    for (const bool accessKey : {true, false}) {
        const std::vector<std::string> press =
            accessKey ? std::vector<std::string>{"key alt+u"} : std::vector<std::string>{"focus " + Id(IDC_UPDATE), "key space"};
        std::vector<std::string> steps =
            Then(Then(ReadyToUpdate(), press),
                 {Visible(IDC_WARNING, true), "progress 100", "key escape",
                  "dialog Stop the update before the next chunk?", "answer no", "key tab", "key shift+tab",
                  "focus " + Id(IDC_CLOSE), Wait(IDC_STATUS, "Firmware updated to ")});
        Scenario s = WindowScenario(accessKey ? "keyboard-after-alt-u" : "keyboard-after-space", {},
                                    Then(steps, kCloseWindow));
        ModelQuirks quirks;
        quirks.chunkAckDelayMs = 20;
        s.devices = {Mouse(quirks)};
        s.check = Committed;
        out.push_back(s);
    }
    {
        // A whole update by keyboard alone: the focus starts on Update, Enter
        // presses it, Escape closes the window at the end.
        Scenario s = WindowScenario("keyboard-alone", {},
                                    Then(ReadyToUpdate(), {"focus " + Id(IDC_UPDATE), "key enter",
                                                           Wait(IDC_STATUS, "Firmware updated to "), "key escape", "gone"}));
        s.devices = {Mouse()};
        s.check = Committed;
        out.push_back(s);
    }
    {
        // The stop question open when the update ends: it goes with the update,
        // whose end the window shows.
        Scenario s = WindowScenario(
            "stop-question-at-the-end", {},
            Then(ReadyToUpdate(), Then({Click(IDC_UPDATE), "progress 500", "key escape",
                                        "dialog Stop the update before the next chunk?",
                                        Wait(IDC_STATUS, "Firmware updated to "), "nodialog 500"},
                                       kCloseWindow)));
        ModelQuirks quirks;
        quirks.chunkAckDelayMs = 20;
        s.devices = {Mouse(quirks)};
        s.check = Committed;
        out.push_back(s);
    }
    {
        // Stopped during the chunks, the mouse unplugged and plugged in again
        // (its firmware kept): the window sees it go and come back, and the
        // next update commits. The report of the stopped run stays at hand.
        const std::vector<std::string> steps = Then(
            ReadyToUpdate(),
            Then({Click(IDC_UPDATE), "progress 300", Click(IDC_DETAILS),
                  Wait(IDC_DETAILS_TEXT, "Step 6 of 8: reading the acknowledgements of the chunks.\r\n"),
                  Wait(IDC_DETAILS_TEXT, " bytes, chunk "), "key escape", "dialog Stop the update before the next chunk?",
                  "answer yes", "await released", Wait(IDC_STATUS, "The update was stopped.\r\n"),
                  Wait(IDC_STATUS, "unplug it and plug it in again in update mode"),
                  Wait(IDC_MOUSE, "Waiting for the mouse to be unplugged and plugged in again in update mode."),
                  Enabled(IDC_UPDATE, false),
                  Enabled(IDC_COPY, true), "shot stopped", "await unplugged", Wait(IDC_MOUSE, "No mouse in update mode"),
                  "await plugged", Wait(IDC_MOUSE, "Firmware version 1.05. The mouse takes firmware updates."),
                  Enabled(IDC_UPDATE, true), Enabled(IDC_DETAILS, true), Enabled(IDC_COPY, true),
                  "focus " + Id(IDC_UPDATE), "key enter", Wait(IDC_STATUS, "Firmware updated to "),
                  Visible(IDC_RETRY, false), "texts"},
                 kCloseWindow));
        Scenario s = WindowScenario("stop-then-plug-in-again", {}, steps);
        ModelQuirks quirks;
        quirks.chunkAckDelayMs = 20;
        // Chunk 30, past the 30 % waited for, is acknowledged only once the
        // stop has been asked for ("await released"): the update cannot end
        // before the question comes up, however loaded the machine (at 20 ms
        // a chunk and nothing held, it once did).
        quirks.holdAckOfChunk = 30;
        s.devices = {Mouse(quirks)};
        s.actions = {Awaited(steps, "released", [](Run& run) { run.Release(0); }),
                     Awaited(steps, "unplugged", [](Run& run) { run.Unplug(0); }),
                     Awaited(steps, "plugged", [](Run& run) { run.PlugInAgain(0); })};
        s.check = [](const Outcome& o, Checker& c) {
            Committed(o, c);
            if (const Step* texts = LastTexts(o)) {
                Has(c, "the mouse row", texts->end.Str("c" + Id(IDC_MOUSE)),
                    "Firmware version " + ImageVersion(o.context->image) + ".");
            }
        };
        out.push_back(s);
    }
    {
        // Unplugged while a chunk waits for its acknowledgement, plugged in
        // again: the end says to plug it in, not to unplug it, the window sees
        // it come back and the next update in the same window commits.
        const std::vector<std::string> steps = Then(
            ReadyToUpdate(),
            Then({Click(IDC_UPDATE), "progress 90", "await unplugged", Wait(IDC_STATUS, "The update failed.\r\n"),
                  Wait(IDC_MOUSE, "No mouse in update mode was found."), Enabled(IDC_UPDATE, false), "texts",
                  Click(IDC_COPY), "clipboard", "await plugged",
                  Wait(IDC_MOUSE, "Firmware version 1.05. The mouse takes firmware updates."), Enabled(IDC_UPDATE, true),
                  Focus(IDC_UPDATE), "key enter", Wait(IDC_STATUS, "Firmware updated to ")},
                 kCloseWindow));
        Scenario s = WindowScenario("unplugged-mid-write-then-updated", {}, steps);
        ModelQuirks quirks;
        // The tenth, past the 9 % waited for.
        quirks.holdAckOfChunk = 10;
        s.devices = {Mouse(quirks)};
        s.actions = {Awaited(steps, "unplugged", [](Run& run) { run.Unplug(0); }),
                     Awaited(steps, "plugged", [](Run& run) { run.PlugInAgain(0); })};
        s.check = [](const Outcome& o, Checker& c) {
            Committed(o, c);
            const std::string plugIn = "Plug it in again in update mode: the updater finds it again.";
            const Step* texts = FirstTexts(o);
            const std::string status = texts ? texts->end.Str("c" + Id(IDC_STATUS)) : "";
            Has(c, "the status once unplugged", status, plugIn);
            c.True(status.find("unplug it") == std::string::npos, "the status asks for no unplug: " + status);
            const JsonObject doc = Report(o, c);
            if (!doc.empty()) {
                Has(c, "report \"state\"", Shown(doc, "state"), plugIn);
            }
        };
        out.push_back(s);
    }
    {
        // The Mouse row follows the count both ways in every idle state: a
        // second mouse beside the first and taken away again, the mouse
        // unplugged before and after its update and plugged in again. Up to
        // date, the focus and Enter are Close's.
        const std::vector<std::string> steps = Then(
            ReadyToUpdate(),
            {"await second", Wait(IDC_MOUSE, "2 mice in update mode were found."), Enabled(IDC_UPDATE, false),
             "await second-gone", Wait(IDC_MOUSE, "Firmware version 1.05. The mouse takes firmware updates."),
             "await unplugged", Wait(IDC_MOUSE, "No mouse in update mode was found."), Enabled(IDC_UPDATE, false),
             "texts", "await plugged", Wait(IDC_MOUSE, "Firmware version 1.05."),
             Focus(IDC_UPDATE), Click(IDC_UPDATE), Wait(IDC_STATUS, "Firmware updated to "),
             "await unplugged-again", Wait(IDC_MOUSE, "No mouse in update mode was found."),
             Wait(IDC_STATUS, "Firmware updated to "), "await plugged-again",
             Wait(IDC_STATUS, "The mouse is up to date: it runs version "), Enabled(IDC_UPDATE, true),
             Focus(IDC_CLOSE), "key enter", "gone"});
        Scenario s = WindowScenario("follows-the-mouse", {}, steps);
        s.devices = {Mouse(), Mouse()};
        s.devices[1].instance = "QVSIM2";
        s.devices[1].linked = false;
        const auto unplug = [](Run& run) { run.Unplug(0); };
        const auto plugAgain = [](Run& run) { run.PlugInAgain(0); };
        s.actions = {Awaited(steps, "second", [](Run& run) { run.Plug("QVSIM2", true); }),
                     Awaited(steps, "second-gone", [](Run& run) { run.Plug("QVSIM2", false); }),
                     Awaited(steps, "unplugged", unplug), Awaited(steps, "plugged", plugAgain),
                     Awaited(steps, "unplugged-again", unplug), Awaited(steps, "plugged-again", plugAgain)};
        s.check = [](const Outcome& o, Checker& c) {
            Committed(o, c);
            if (const Step* texts = LastTexts(o)) {
                c.Eq("the status with no mouse", texts->end.Str("c" + Id(IDC_STATUS)), "");
            }
        };
        out.push_back(s);
    }
    {
        // A chosen file set back to the embedded image; the Open dialog starts
        // in Documents, not in the program's folder.
        Scenario s = WindowScenario(
            "chosen-file-then-embedded", {},
            Then(ReadyToUpdate(),
                 Then({Visible(IDC_EMBEDDED, false), Click(IDC_CHOOSE), "open qv-in-documents.s19",
                       Wait(IDC_IMAGE, "qv-in-documents.s19: version "), Visible(IDC_EMBEDDED, true),
                       Click(IDC_EMBEDDED), Wait(IDC_IMAGE, "Embedded image: version "), Visible(IDC_EMBEDDED, false),
                       Enabled(IDC_UPDATE, true)},
                      kCloseWindow)));
        s.devices = {Mouse()};
        // A bare name, found only where the dialog starts: the user's Documents.
        // An image in the folder the updater starts in, which the dialog
        // would otherwise open on.
        s.prepare = [](const Context& x, const fs::path& work) {
            fs::copy_file(x.image, work / "in-the-current-folder.s19", fs::copy_options::overwrite_existing);
            for (const auto& user : fs::directory_iterator(x.prefix / "drive_c" / "users")) {
                if (user.path().filename() != "Public" && fs::is_directory(user.path() / "Documents")) {
                    fs::copy_file(x.image, user.path() / "Documents" / "qv-in-documents.s19",
                                  fs::copy_options::overwrite_existing);
                }
            }
        };
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("updater exit code", o.exitCode, 130);
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
    {
        // The start-up export runs in the current folder, which the Open
        // dialog moves: Choose waits for the image. A mouse slow to tell
        // its version holds the search, and the export queued behind it.
        Scenario s = WindowScenario(
            "choose-waits-for-the-image", {},
            Then({Wait(IDC_IMAGE, "Checking the image..."), Enabled(IDC_CHOOSE, false), "texts",
                  Wait(IDC_IMAGE, "Embedded image: version "), Enabled(IDC_CHOOSE, true),
                  Wait(IDC_MOUSE, "Firmware version 1.05.")},
                 kCloseWindow));
        s.needsModel = false;
        DeviceSetup slow;
        slow.turns = {Turn{12, {{VersionReply("1.05"), 1500}}}, Turn{12, {{Block(2, 1, 0), 0}}}};
        s.devices = {slow};
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("updater exit code", o.exitCode, 130);
            if (const Step* texts = LastTexts(o)) {
                c.Eq("the image while Choose is disabled", texts->end.Str("c" + Id(IDC_IMAGE)), "Checking the image...");
            }
        };
        out.push_back(s);
    }
    // The window at 96, 144 and 192 DPI with a file name longer than a line:
    // ready, and at the end with its details, every text whole and nothing
    // over anything else.
    for (const int dpi : {96, 144, 192}) {
        const std::string name = "firmware-image-for-the-mouse-from-the-support-page-of-25-december-2026-version-1.06-"
                                 "release-candidate-3-checked.s19";
        const std::string shot = "shot dpi-" + std::to_string(dpi) + "-";
        Scenario s = WindowScenario(
            "layout-at-" + std::to_string(dpi) + "-dpi", {"{work}\\" + name},
            Then({Wait(IDC_IMAGE, name + ": version "), Wait(IDC_MOUSE, "Firmware version 1.05."),
                  Wait(IDC_STATUS, "An update is available"), "layout", shot + "ready", Click(IDC_UPDATE),
                  Visible(IDC_WARNING, true), "layout", Wait(IDC_STATUS, "Firmware updated to "), Click(IDC_DETAILS),
                  Visible(IDC_DETAILS_TEXT, true), "layout", shot + "updated"},
                 kCloseWindow));
        s.dpi = dpi;
        s.devices = {Mouse()};
        s.prepare = [name](const Context& x, const fs::path& work) {
            fs::copy_file(x.image, work / name, fs::copy_options::overwrite_existing);
        };
        s.check = [dpi](const Outcome& o, Checker& c) {
            Committed(o, c);
            for (const auto& [index, step] : o.steps) {
                if (step.name == "layout") {
                    c.Eq("the DPI the window ran at", step.end.Int("dpi"), dpi);
                    // The frame around exactly the client area laid out: a
                    // caption or border measured at another DPI leaves a
                    // strip or clips the buttons.
                    c.Eq("the margin right of the controls", step.end.Int("rightmargin"), 12 * dpi / 96);
                    c.Eq("the margin below the buttons", step.end.Int("bottommargin"), 12 * dpi / 96);
                }
            }
        };
        out.push_back(s);
    }
    {
        // "/?": how to start it, in a message box, and no image named "/?".
        Scenario s = WindowScenario("slash-question-mark", {"/?"},
                                    {"dialog Usage: quorvel-updater [IMAGE.s19]", "answer ok", "gone"});
        s.needsModel = false;
        s.check = [](const Outcome& o, Checker& c) { c.Eq("updater exit code", o.exitCode, 0); };
        out.push_back(s);
    }
    {
        // The image of the mouse's own version: Close has the focus, Update asks
        // first, declined, nothing written; another good file, a verdict again.
        Scenario s = WindowScenario(
            "same-version-declined", {},
            Then({Wait(IDC_MOUSE, "The mouse takes firmware updates."), Wait(IDC_STATUS, "The mouse is up to date: it runs "
                  "version "), Enabled(IDC_UPDATE, true), Focus(IDC_CLOSE), Click(IDC_UPDATE),
                  "dialog A reinstall cannot be proven", "shot same-version", "answer no",
                  Wait(IDC_STATUS, "Nothing was written"), "texts", Click(IDC_CHOOSE), "open {work}\\chosen.s19",
                  Wait(IDC_IMAGE, "chosen.s19: version "), Wait(IDC_STATUS, "The mouse is up to date: it runs version ")},
                 kCloseWindow));
        s.devices = {Mouse()};
        s.devices[0].modelVersion = kImageVersion;
        s.prepare = [](const Context& x, const fs::path& work) {
            fs::copy_file(x.image, work / "chosen.s19", fs::copy_options::overwrite_existing);
        };
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("updater exit code", o.exitCode, 3);
            Has(c, "the question", StepText(o, "dialog"), "already runs version " + ImageVersion(o.context->image));
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, ImageVersion(o.context->image));
            }
            if (!o.devices.empty()) {
                // Counted, connected, version read: no initialisation.
                c.Between("bytes the mouse received", static_cast<long long>(o.devices[0].received.size()), 0, 12 * 4);
            }
        };
        out.push_back(s);
    }
    {
        Scenario s = WindowScenario("two-mice", {},
                                    Then({Wait(IDC_MOUSE, "2 mice in update mode"), Wait(IDC_IMAGE, "Embedded image"),
                                          Visible(IDC_RETRY, true),
                                          Enabled(IDC_UPDATE, false), "shot two-mice"},
                                         kCloseWindow));
        s.devices = {Mouse(), Mouse()};
        s.devices[1].instance = "QVSIM2";
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("updater exit code", o.exitCode, 1);
            c.Eq("devices played", static_cast<long long>(o.devices.size()), 2);
            for (const DeviceRecord& d : o.devices) {
                if (d.model) {
                    Untouched(c, *d.model, kOldVersion);
                }
            }
        };
        out.push_back(s);
    }
    {
        // Quorvel.dll only in the folder it is started in, none beside it:
        // the window must not take a DLL that anyone could put there.
        Scenario s = WindowScenario("library-only-in-current-folder", {},
                                    Then({Wait(IDC_MOUSE, "The updater is incomplete: cannot load "),
                                          Wait(IDC_MOUSE, "Install it again."), Enabled(IDC_UPDATE, false)},
                                         kCloseWindow));
        s.toolBesideDll = false;
        s.needsModel = false;
        s.prepare = [](const Context& x, const fs::path& work) {
            fs::copy_file(x.dll, work / "Quorvel.dll", fs::copy_options::overwrite_existing);
        };
        s.check = [](const Outcome& o, Checker& c) { c.Eq("updater exit code", o.exitCode, 1); };
        out.push_back(s);
    }
    LanguageScenarios(out);
    LanguageStateScenarios(out);
    {
        // The console tool's whole update on the same simulated mouse as
        // keyboard-alone, for the time the window adds to an update.
        Scenario s = WindowScenario("console-flash-for-comparison", {}, {});
        s.window.reset();
        s.tool = std::vector<std::string>{"flash", "--json"};
        s.devices = {Mouse()};
        s.check = Committed;
        out.push_back(s);
    }
    // Named on the command line; refused at once in one plain sentence of
    // the window's language, where and what is wrong, with the numbers,
    // behind Details.
    for (const LanguageCase& lc : kLanguageCases) {
        const WindowLanguage l = lc.language;
        const std::string tag = lc.tag;
        const bool english = l == WindowLanguage::English;
        const std::string said = SayIn(l, WindowText::ImageDamaged, {"bad.s19"});
        const std::vector<std::string> steps = {
            Wait(IDC_IMAGE, said), Wait(IDC_MOUSE, SayIn(l, WindowText::MouseReady, {kOldVersion})),
            Enabled(IDC_UPDATE, false), english ? "shot bad-image" : "shot bad-image-" + tag, Enabled(IDC_DETAILS, true),
            Click(IDC_DETAILS), Visible(IDC_DETAILS_TEXT, true), "texts"};
        Scenario s = WindowScenario(english ? "bad-image-file" : "bad-image-file-" + tag, {"{work}\\bad.s19"},
                                    Then(steps, kCloseWindow));
        if (!english) {
            s.env = {{"LC_ALL", lc.locale}};
        }
        s.devices = {Mouse()};
        s.prepare = [](const Context&, const fs::path& work) {
            std::ofstream(work / "bad.s19") << "S0030000FC\nS1130000this is not an S-record\n";
        };
        s.check = [l, said](const Outcome& o, Checker& c) {
            c.Eq("updater exit code", o.exitCode, 3);
            if (const Step* texts = LastTexts(o)) {
                c.Eq("the image row", texts->end.Str("c" + Id(IDC_IMAGE)), said);
                Has(c, "the details", texts->end.Str("c" + Id(IDC_DETAILS_TEXT)),
                    "\\bad.s19" + SayIn(l, WindowText::DetailRecord, {"", "2", "'t' in column 9 is not a hex digit"}));
            }
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }

    // The layout in German, whose window is the widest of the six (853 pixels
    // at 144 DPI ready, French's 825), and the window in a high-contrast scheme.
    LongLanguageLayoutScenarios(out, kLanguageCases[1]);
    HighContrastScenario(out);
}

}  // namespace qvwine
