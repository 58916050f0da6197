/*
 * Defines the fixed table of tasks that the dispatcher recognises by element name. Each row has a
 * kind, an optional guard against Windows 9x and, for command kinds, command rows giving the
 * application, command line, child element name and output file. Small builders fill the rows of
 * each kind, and makeTable lists them. taskTable builds the table once, on first use, and keeps it
 * for the rest of the run. findTaskRow searches it by name, and hostLookupCommands makes the
 * nslookup commands from the current settings each time they are needed.
 */
#include "engine/tasks/task_table.h"

#include "engine/tasks/collectors.h"
#include "engine/tasks/settings.h"

namespace zep {
namespace {

// Application for commands that need the command interpreter, such as the assoc and ftype
// built-ins and the wmic lines that end in "< NUL", which gives wmic an empty input; their command
// lines then start with "/c".
const char kComspec[] = "%COMSPEC%";

// guarded marks the rows that processTask refuses on Windows 9x.
TaskRow newRow(const char* name, TaskKind kind, bool guarded = false) {
    TaskRow r;
    r.name = name;
    r.kind = kind;
    r.guarded = guarded;
    return r;
}

// An element-mode command: its application and output file are empty, and its output becomes a
// child element named childName in the log.
CommandRow element(const char* childName, const char* commandLine) { return {"", commandLine, childName, ""}; }

CommandRow file(const char* application, const std::string& commandLine, const char* childName,
                const char* outputFile) {
    return {application, commandLine, childName, outputFile};
}

// A file-mode command with no application, so the command line itself names the program.
CommandRow plain(const std::string& commandLine, const char* childName, const char* outputFile) {
    return file("", commandLine, childName, outputFile);
}

// A row whose element comes from calling collect, with no command run.
TaskRow collector(const char* name, OwnedElement (*collect)()) {
    TaskRow row = newRow(name, TaskKind::Collector);
    row.collect = collect;
    return row;
}

// One element-mode command whose child is named after the task; the dispatcher names the output
// element after the row in any case.
TaskRow elementCommand(const char* name, const char* commandLine, bool guarded) {
    TaskRow row = newRow(name, TaskKind::ElementCommand, guarded);
    row.commands = {element(name, commandLine)};
    return row;
}

TaskRow fileCommands(const char* name, std::vector<CommandRow> commands) {
    TaskRow row = newRow(name, TaskKind::FileCommands);
    row.commands = std::move(commands);
    return row;
}

// A file-mode row with one command whose child is named after the task.
TaskRow fileCommand(const char* name, const char* application, const char* commandLine, const char* outputFile) {
    return fileCommands(name, {file(application, commandLine, name, outputFile)});
}

// The command writes its file itself, so commandPrefix ends with a space because the output path
// follows it on the command line; the child is named "br".
TaskRow selfWriting(const char* name, SelfWriter writer, const char* commandPrefix, const char* outputFile) {
    TaskRow row = newRow(name, TaskKind::SelfWriting);
    row.writer = writer;
    row.commands = {plain(commandPrefix, "br", outputFile)};
    return row;
}

// A row handled by its own code in the dispatcher: only its name and kind are set.
TaskRow operation(const char* name, TaskKind kind) { return newRow(name, kind); }

// The wevtutil filter keeps events whose age is at most 15552000000 ms, which is 180 days of
// 86400000 ms each.
const std::string kLastHalfYear = R"("/q:*[System[TimeCreated[timediff(@SystemTime)<=15552000000]]]")";
// Forty-six spaces joined between the two halves of the long wmic-mal WHERE texts; they fall
// inside the quoted clause, after its "AND".
const std::string kWideGap(46, ' ');

// Rows are kept in this order, and every name here is distinct, so the first match that
// findTaskRow finds is the only one. Element-mode rows put command output into the log. File-mode
// rows write each command's output to its named file for the archive. Self-writing rows
// (GroupPolicyHTML, msinfo, ServerManagerCmd) hand the file path to the program, and msinfo's
// program is read from the registry when the task runs.
std::vector<TaskRow> makeTable() {
    return {
        collector("OS", collectOsInfo),
        collector("Proc", collectProcessInfo),
        elementCommand("Services", "net start", true),
        elementCommand("GroupPolicy", "gpresult /Z", false),
        selfWriting("GroupPolicyHTML", SelfWriter::GroupPolicy, "gpresult /f /h ", "ZEP-Sysinfo-GroupPolicy.html"),
        elementCommand("NetStat", "netstat -ban", false),
        elementCommand("Bios", "nbtstat -n", true),
        collector("EnvVars", collectEnvVars),
        elementCommand("IpConfig", "ipconfig /all", false),
        elementCommand("RouteTable", "route print", false),
        operation("CorvanDataBaseInfo", TaskKind::DatabaseQueries),
        elementCommand("NetShares", "net share", true),
        operation("CollectFiles", TaskKind::CollectFiles),
        operation("CollectReg", TaskKind::CollectReg),
        operation("ListFiles", TaskKind::ListFiles),
        operation("EventLog", TaskKind::EventLog),
        [] {
            // Built in place so that the ten cacls commands, each under its own child name, share
            // one ntfs-security result element.
            TaskRow row = newRow("ntfs-security", TaskKind::NtfsSecurity);
            // The children appear in the result in this order; "/C" lets cacls go on after an
            // error.
            row.commands = {
                element("SYSTEMDRIVE", R"(cacls "%SYSTEMDRIVE%\." /C)"),
                element("Corvan", R"(cacls "%PROGRAMFILES%\Corvan" /C )"),
                element("x86Corvan", R"(cacls "%PROGRAMFILES(x86)%\Corvan\" /C)"),
                element("x86CorvanAU", R"(cacls "%PROGRAMFILES(x86)%\Corvan\AutoUpdate\" /C)"),
                element("x86CorvanAV", R"(cacls "%PROGRAMFILES(x86)%\Corvan\Corvan Anti-Virus\" /C)"),
                element("TEMP", R"(cacls "%TEMP%" /C)"),
                element("WINDIR", R"(cacls "%WINDIR%" /C)"),
                element("System32", R"(cacls "%WINDIR%\System32" /C )"),
                element("WINDIRTemp", R"(cacls "%WINDIR%\Temp" /C)"),
                element("ALLUSERSPROFILE", R"(cacls "%ALLUSERSPROFILE%" /C )"),
            };
            return row;
        }(),
        fileCommands(
            "net-group",
            {
                plain("net localgroup", "AllGroups", "ZEP-Sysinfo-Groups.txt"),
                plain(R"(net localgroup "Corvan Console Administrators")", "CorvanConsoleAdministrators",
                      "ZEP-Sysinfo-Group-CorvanConsoleAdministrators.txt"),
                plain(R"(net localgroup "Corvan DB Admins")", "CorvanDBAdmins",
                      "ZEP-Sysinfo-Group-CorvanDatabaseAdmins.txt"),
                plain(R"(net localgroup "Corvan DB Users")", "CorvanDBUsers",
                      "ZEP-Sysinfo-Group-CorvanDatabaseUsers.txt"),
                plain(R"(net localgroup "Corvan Full Administrators")", "CorvanFullAdministrators",
                      "ZEP-Sysinfo-Group-CorvanFullAdministrators.txt"),
                plain("net localgroup CorvanAdministrator", "CorvanAdministrator",
                      "ZEP-Sysinfo-Group-CorvanAdministrator.txt"),
                plain("net localgroup CorvanOnAccess", "CorvanOnAccess", "ZEP-Sysinfo-Group-CorvanOnAccess.txt"),
                plain("net localgroup CorvanPowerUser", "CorvanPowerUser", "ZEP-Sysinfo-Group-CorvanPowerUser.txt"),
                plain("net localgroup CorvanUser", "CorvanUser", "ZEP-Sysinfo-Group-CorvanUser.txt"),
                plain(R"(net localgroup "Corvan Console Service Users")", "CorvanConsoleServiceUsers",
                      "ZEP-Sysinfo-Groups-CorvanConsoleServiceUsers.txt"),
                plain("net localgroup Administrators", "Administrators", "ZEP-Sysinfo-Groups-Administrators.txt"),
            }),
        fileCommand("tasklist", "", "tasklist /FO CSV", "ZEP-Sysinfo-Tasklist.csv"),
        fileCommand("tasklist-modules", "", "tasklist /M /FO CSV", "ZEP-Sysinfo-Tasklist-Modules.csv"),
        fileCommand("chkntfs", "", "chkntfs %SYSTEMDRIVE%", "ZEP-Sysinfo-Chkntfs.txt"),
        fileCommand("systeminfo", "", "systeminfo /FO LIST", "ZEP-Sysinfo-Systeminfo.txt"),
        selfWriting("msinfo", SelfWriter::MsInfo, "/c /nfo ", "ZEP-Sysinfo-Msinfo32.nfo"),
        fileCommand("net-user", "", "net user", "ZEP-Sysinfo-User-All.txt"),
        fileCommand("net-firewall", "", "netsh firewall show config", "ZEP-Sysinfo-MSWin-Firewall.txt"),
        selfWriting("ServerManagerCmd", SelfWriter::ServerFeatures, "ServerManagerCmd.exe -query ",
                    "ZEP-Sysinfo-2K8ServerFeatures.xml"),
        fileCommand("QueryLSPs", "", "netsh winsock show catalog", "ZEP-Sysinfo-LSPs.txt"),
        fileCommand("Bootcfg", "", "Bootcfg.exe /query", "ZEP-Sysinfo-Bootcfg.txt"),
        fileCommand("Bcdedit", "", "Bcdedit.exe /enum", "ZEP-Sysinfo-Bcdedit.txt"),
        // Driverquery.exe prints no CSV without a format option; the file keeps its name.
        fileCommand("Driverquery", "", "Driverquery.exe /V", "ZEP-Sysinfo-DrvQuery.csv"),
        fileCommand("LkvState", "", "LKVState.exe /LD", "ZEP-Lockvane-LkvState.txt"),
        fileCommand("tree-corvan", kComspec, R"(/c tree /F /A "%PROGRAMFILES%\CORVAN")",
                    "ZEP-Sysinfo-Tree-CorvanFolder.txt"),
        fileCommands("Evtx-dump",
                     {
                         plain("wevtutil qe Application " + kLastHalfYear + " /f:text /uni:true", "Evtx-Application",
                               "ZEP-EVTX-Application.txt"),
                         plain("wevtutil qe System " + kLastHalfYear + " /f:text /uni:true", "Evtx-System",
                               "ZEP-EVTX-System.txt"),
                     }),
        fileCommands(
            "wmic",
            {
                file(kComspec, "/c wmic PROCESS GET < NUL", "wmic-process", "ZEP-WMIC-Process.txt"),
                file(kComspec, "/c wmic STARTUP GET < NUL", "wmic-startup", "ZEP-WMIC-Startup.txt"),
                file(kComspec, "/c wmic SERVICE GET < NUL", "wmic-services", "ZEP-WMIC-Services.txt"),
                file(kComspec, "/c wmic ENVIRONMENT GET < NUL", "wmic-env", "ZEP-WMIC-Env.txt"),
                file(kComspec, "/c wmic LOADORDER GET < NUL", "wmic-loadorder", "ZEP-WMIC-LoadOrder.txt"),
                file(kComspec, "/c wmic NETLOGIN GET < NUL", "wmic-netlogin", "ZEP-WMIC-NetLogin.txt"),
                file(kComspec, "/c wmic NETUSE GET < NUL", "wmic-netuse", "ZEP-WMIC-NetUse.txt"),
                file(kComspec, "/c wmic GROUP GET < NUL", "wmic-groups", "ZEP-WMIC-Groups.txt"),
                file(kComspec, R"(/c wmic /namespace:\\root\SecurityCenter PATH AntiVirusProduct GET /value < NUL)",
                     "wmic-seccenter-av", "ZEP-WMIC-SecCenter-AV.txt"),
                file(kComspec, R"(/c wmic /namespace:\\root\SecurityCenter PATH FirewallProduct GET /value < NUL)",
                     "wmic-seccenter-fw", "ZEP-WMIC-SecCenter-FW.txt"),
                file(kComspec, R"(/c wmic /namespace:\\root\SecurityCenter2 PATH AntiVirusProduct GET /value < NUL)",
                     "wmic-seccenter2-av", "ZEP-WMIC-SecCenter2-AV.txt"),
                file(kComspec, R"(/c wmic /namespace:\\root\SecurityCenter2 PATH FirewallProduct GET /value < NUL)",
                     "wmic-seccenter2-fw", "ZEP-WMIC-SecCenter2-FW.txt"),
                file(kComspec, "/c wmic process list statistics < NUL", "wmic-processlist",
                     "ZEP-WMIC-ProcessList.txt"),
                file(kComspec, R"(/c wmic product where "Caption like 'Corvan%'" < NUL)", "wmic-corvanproductinfo",
                     "ZEP-WMIC-CorvanProductInfo.txt"),
                file(kComspec, "/c wmic NIC GET < NUL", "wmic-nics", "ZEP-WMIC-NICs.txt"),
                file(kComspec, "/c wmic SYSDRIVER GET < NUL", "wmic-sysdriver", "ZEP-WMIC-SystemDrivers.txt"),
            }),
        fileCommands(
            "wmic-mal",
            {
                file(kComspec,
                     R"(/c wmic DATAFILE WHERE "PATH='\\' AND Extension='exe' OR PATH='\\windows\\' AND)" + kWideGap +
                         R"(Extension='exe' OR PATH='\\windows\\system32\\' AND Extension='exe'" GET  < NUL)",
                     "wmic-mal-exe", "ZEP-Mal-WMIC-exe.txt"),
                file(kComspec,
                     R"(/c wmic DATAFILE WHERE "PATH='\\windows\\' AND Extension='dll' OR PATH='\\windows\\system32\\' AND)" +
                         kWideGap + R"(Extension='dll'" GET < NUL)",
                     "wmic-mal-win_dll", "ZEP-Mal-WMIC-win_dll.txt"),
                file(kComspec, R"(/c wmic DATAFILE WHERE "PATH='\\windows\\system32\\drivers\\' AND Extension='sys'" < NUL)",
                     "wmic-mal-win_sys", "ZEP-Mal-WMIC-win_sys.txt"),
            }),
        fileCommand("assoc", kComspec, "/c assoc", "ZEP-Sysinfo-FileAssoc.txt"),
        fileCommand("getmac", "", "getmac", "ZEP-Sysinfo-MACAddr.txt"),
        fileCommand("openfiles", "", "openfiles", "ZEP-Sysinfo-NetOpenFiles.txt"),
        fileCommand("ftype", kComspec, "/c ftype", "ZEP-Sysinfo-Ftype.txt"),
        fileCommand("netsh-http", "", "netsh http show urlacl", "ZEP-Sysinfo-Http.txt"),
        fileCommands("netstat-mal",
                     {
                         plain("Netstat -oan", "netstat-mal", "ZEP-Sysinfo-NetStatBios.txt"),
                         plain("Netstat -r", "netstat-mal", "ZEP-Sysinfo-NetStatWins.txt"),
                     }),
        newRow("nslookup", TaskKind::HostLookups),
        fileCommand("schtasks", "", R"(%windir%\System32\schtasks.exe )", "ZEP-Sysinfo-Schtasks.txt"),
        fileCommand("arp", "", "arp -a", "ZEP-Sysinfo-ArpEntries.txt"),
        fileCommand("sql-ver", "", R"(sqlcmd.exe -E -S .\CORVAN -Q "SELECT @@VERSION GO" -y 0 -h -1)",
                    "ZEP-DB-CORVAN-VER.txt"),
        fileCommand("sql-sysdbs", "", R"(sqlcmd.exe -E -S .\CORVAN -Q "SELECT Name FROM sysDatabases" -y 0 -h -1)",
                    "ZEP-DB-SYSDBNAMES.txt"),
        fileCommand("pnputil", "", "pnputil.exe -e", "ZEP-PNPUTIL-EnumPackages.txt"),
    };
}

}  // namespace

// Built on the first call. The static is initialised only once, even with concurrent callers, and
// pointers to its rows stay valid for the rest of the run.
const std::vector<TaskRow>& taskTable() {
    static const std::vector<TaskRow> table = makeTable();
    return table;
}

// An exact, case-sensitive match against each row in order. A name not in the table gives nullptr,
// which processTask reports as unrecognised.
const TaskRow* findTaskRow(const std::string& name) {
    for (const TaskRow& row : taskTable())
        if (name == row.name) return &row;
    return nullptr;
}

// Made anew at each call, so a change to taskSettings, as tests make, applies to the next run.
// Both commands share the child name "nslookup"; the second file is named after the short name, so
// "Update" gives "ZEP-Sysinfo-Nslookup-Update.txt".
std::vector<CommandRow> hostLookupCommands() {
    const TaskSettings& s = taskSettings();
    return {
        {"", "nslookup " + s.publicWebHost, "nslookup", "ZEP-Sysinfo-NSLOOKUP-Corvan.txt"},
        {"", "nslookup " + s.furtherHost, "nslookup", "ZEP-Sysinfo-Nslookup-" + s.furtherHostShortName + ".txt"},
    };
}

}  // namespace zep
