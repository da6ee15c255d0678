// `lumbrel ribbon`, `lumbrel press CONTROL_ID [INPUT (-o OUTPUT | --in-place)]` and
// `lumbrel link KEY`: the command line as the add-in's host. It creates Connect, connects it
// with its application object, asks for the ribbon definition and presses controls the way the
// spreadsheet program does: it finds the control's onAction in the ribbon XML and calls that
// callback by name.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "addin/addin_module.h"
#include "addin/connect.h"
#include "addin/links.h"
#include "addin/resource_table.h"
#include "ribbon/ribbon_host.h"
#include "cli/commands.h"
#include "cli/dialog_settings.h"
#include "cli/i18n.h"
#include "cli/sheet_job.h"
#include "cli/survey_checks.h"
#include "dialogs/form_set.h"
#include "workbook/memory_workbook.h"
#include "platform/posix/program_files.h"
#include "platform/posix/xdg_open_shell.h"

namespace lumbrel::cli {
namespace {

constexpr const char* kLinkSettingsHelp = TrMark(
    "The web pages come from the environment when set: LUMBREL_HOME_PAGE_URL (访问官网, \"vexa\"), "
    "LUMBREL_PRODUCT_PAGE_URL (查看视频教程 and 检查更新, \"index\"), LUMBREL_CHAT_GROUP_PAGE_URL (访问QQ群, "
    "\"qqgroup\"); only http and https addresses are opened. One not set opens its page of the manual: help.html, "
    "tutorial.html and version.html. These and \"help\" (使用说明书.pdf) lie beside the program, or where it was "
    "installed (share/doc/lumbrel).");

// The callbacks of the ribbon's two commands.
constexpr std::string_view kSortAction = "test1";
constexpr std::string_view kDrawAction = "test2";

// The desktop's opener, noting what it was asked to open so that the command can say so.
class ReportingShell : public addin::Shell {
 public:
  void Execute(const addin::ShellRequest& request) override {
    opened = request.file;
    inner_.Execute(request);
  }
  std::optional<std::string> opened;

 private:
  platform::XdgOpenShell inner_;
};

// One loaded add-in with everything its host plugs in.
struct AddinHost {
  addin::EmbeddedResourceTable resources;
  ReportingShell shell;
  ConfirmingUser user;
  // The add-in's library folder, where the manual lies: beside the program, or where it was installed.
  addin::AddinModule module{resources, shell, [] { return platform::FindProgramFiles().manual_folder; },
                            [] { return addin::LinkSettingsFromEnvironment([](const char* name) { return std::getenv(name); }); }};
  addin::Connect connect{module};

  AddinHost() { module.SetDialogUser(&user); }

  void ConnectTo(host::Application& app) {
    addin::ApplicationObject object(app);
    host::CallResult r = connect.OnConnection(&object, addin::ConnectMode::Startup, nullptr, {});
    if (!r.ok()) throw Exit{kExitFailed, Tr(r.message)};
  }
  void Disconnect() { connect.OnDisconnection(addin::DisconnectMode::HostShutdown, {}); }
  std::string RibbonXml() { return connect.IRibbonExtensibility_GetCustomUI("Microsoft.Excel.Workbook"); }
};

std::string NoControl(const std::string& control) {
  return TrFill("the ribbon has no control \"%1$s\" (lumbrel ribbon shows them)", {control});
}

void ReportOpened(AddinHost& addin, std::string_view what) {
  if (addin.shell.opened) {
    std::printf("%s\n", ForTerminal(*addin.shell.opened).c_str());
  } else if (addin.module.links().last_outcome() == addin::LinkOutcome::RejectedAddress) {
    throw Exit{kExitFailed, TrFill("%1$s: the configured address is no http or https address; not opened (see "
                                   "LUMBREL_HOME_PAGE_URL, LUMBREL_PRODUCT_PAGE_URL, LUMBREL_CHAT_GROUP_PAGE_URL)",
                                   {what})};
  }
}

void RunRibbon() {
  AddinHost addin;
  workbook::MemoryWorkbook book;
  workbook::MemoryApplication app(book);
  addin.ConnectTo(app);
  const std::string xml = addin.RibbonXml();
  addin.Disconnect();
  std::fwrite(xml.data(), 1, xml.size(), stdout);
}

struct PressOptions {
  std::string control;
  std::shared_ptr<SheetJobOptions> job;
  SettingTexts settings;
};

// Presses the control on a connected add-in; a callback's failure becomes a base::Error so that the sheet job writes -o OUTPUT as the command left it and exits with status 1.
void Press(AddinHost& addin, const std::string& control) {
  ribbon::PressOutcome out = ribbon::PressControl(addin.connect, addin.RibbonXml(), control);
  switch (out.kind) {
    case ribbon::PressOutcome::Kind::NoControl:
      throw Exit{kExitUsage, NoControl(control)};
    case ribbon::PressOutcome::Kind::NoAction:
      return;
    case ribbon::PressOutcome::Kind::Called:
      if (addin.user.refusal) throw Exit{kExitUsage, RefusalMessage(*addin.user.refusal)};
      if (!out.result.ok()) throw base::Error(out.result.message);
      ReportOpened(addin, control);
      return;
  }
}

void RunPress(const PressOptions& options) {
  AddinHost addin;
  const ribbon::RibbonControlEntry* entry = nullptr;
  const std::vector<ribbon::RibbonControlEntry> controls = ribbon::RibbonControls(addin.RibbonXml());
  for (const ribbon::RibbonControlEntry& c : controls) {
    if (c.id == options.control) entry = &c;
  }
  if (entry == nullptr) throw Exit{kExitUsage, NoControl(options.control)};
  // Texts given for the settings dialog are typed into it, and confirmed once before any file
  // is read, so that a text it refuses is a usage error and nothing is written.
  if (options.settings.TypeInto(addin.module.form())) {
    addin.module.form().ShowModal(addin.user);
    if (addin.user.refusal) throw Exit{kExitUsage, RefusalMessage(*addin.user.refusal)};
  }

  if (options.job->input.empty()) {
    if (!options.job->output.empty() || options.job->in_place || !options.job->sheet.empty()) {
      throw Exit{kExitUsage, Tr("-o, --in-place and --sheet need an INPUT workbook")};
    }
    // No workbook is open: the links work, the commands fail as they would in an empty window.
    workbook::MemoryWorkbook book;
    workbook::MemoryApplication app(book);
    addin.ConnectTo(app);
    try {
      Press(addin, options.control);
    } catch (const std::runtime_error& e) {
      throw Exit{kExitUsage, TrFill("%1$s (give a workbook: INPUT -o OUTPUT or --in-place)", {Tr(base::MessageOf(e))})};
    }
    addin.Disconnect();
    return;
  }

  SheetJob job;
  job.step = TrFill("pressing %1$s", {options.control});
  job.run = [&](workbook::MemoryApplication& app, io::WorkbookFile&) {
    addin.ConnectTo(app);
    Press(addin, options.control);
    addin.Disconnect();
  };
  // The two commands say what they did as `lumbrel sort` and `lumbrel draw` do.
  const char* summary = entry->on_action == kSortAction   ? kSortSummary
                        : entry->on_action == kDrawAction ? kDrawSummary
                                                          : nullptr;
  if (summary != nullptr) {
    job.after = [summary](io::WorkbookFile& file, Report& report) { report.summary = Summary(summary, file.sheet()); };
  }
  RunSheetJob(*options.job, job).Print(options.job->quiet);
}

void RunLink(const std::string& key) {
  AddinHost addin;
  workbook::MemoryWorkbook book;
  workbook::MemoryApplication app(book);
  addin.ConnectTo(app);
  addin::LinkOutcome outcome = addin.module.links().GoLink(key);
  addin.Disconnect();
  if (outcome == addin::LinkOutcome::UnknownKey) {
    throw Exit{kExitUsage, TrFill("no link \"%1$s\": the keys are vexa, index, qqgroup and help", {key})};
  }
  ReportOpened(addin, TrFill("link \"%1$s\"", {key}));
}

}  // namespace

void AddAddinCommands(CLI::App& app) {
  app.add_subcommand("ribbon", Tr("Print the add-in's ribbon definition (custom UI XML) as the spreadsheet program gets it"))
      ->callback(RunRibbon);

  auto options = std::make_shared<PressOptions>();
  CLI::App* press = app.add_subcommand(
      "press",
      Tr("Press a ribbon control as the spreadsheet program does. Its onAction callback is called by name: "
         "hdmButton1 (初次排序) is `lumbrel sort`, hdmButton2 (绘制数据) is `lumbrel draw`, both on INPUT; the help "
         "menu's entries open the manual or a web page and print what they opened; AboatHelp does nothing."));
  press->footer(std::string(Tr(kLinkSettingsHelp)) + "\n" +
                Tr("hdmButton1 and hdmButton2 print the summary line of sort and draw on stderr when they succeed "
                   "(--quiet prints none).") +
                "\n" + Tr("Exit status 0 when done, 1 when the command failed, 2 for a usage error or an unreadable file."));
  press->add_option("CONTROL_ID", options->control, Tr("the control's id, e.g. hdmButton1, viewHelpFile"))->required();
  options->job = AddSheetJobOptions(*press);
  press->get_option("INPUT")->required(false);
  options->settings.AddOptions(*press, Tr("For hdmButton2: "));
  press->callback([options] { RunPress(*options); });

  auto key = std::make_shared<std::string>();
  CLI::App* link = app.add_subcommand(
      "link",
      Tr("Open a help link as the help menu does (GoLink). vexa = the maker's home page, index = the product page, "
         "qqgroup = the chat-group page, help = the user manual; the key in any letter case. Prints what it "
         "asked the desktop to open."));
  link->footer(Tr(kLinkSettingsHelp));
  link->add_option("KEY", *key, Tr("vexa, index, qqgroup or help"))->required();
  link->callback([key] { RunLink(*key); });
}

}  // namespace lumbrel::cli
