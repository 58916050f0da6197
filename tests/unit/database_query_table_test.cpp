// The query table against the queries each console version gets, written out independently: each
// version block built from the statement list, the command template and the block's exceptions,
// then the patch rows and the list of all databases, compared field by field with the table in
// the order it runs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/tasks/database_queries.h"

using namespace zep;

namespace {

// One table entry as plain strings, so a row built here and a row read from the table compare
// field by field with EXPECT_EQ.
struct Row {
    int versionCode;
    std::string key;
    std::string outputBaseName;
    std::string command;
};

// Statements as the 5.x blocks run them; the 4.x blocks leave out the rows marked fiveOnly.
struct VersionRow {
    // keySuffix and outputSuffix are appended to a block's key and output prefixes; they are equal
    // in every row but OBQOutstandingErrors/OutstandingErrors and ADSyncDdata/ADSyncData.
    const char* keySuffix;
    const char* outputSuffix;
    const char* statement;
    bool fiveOnly;
};

// 34 statements, three of them fiveOnly (Tamper, WebFiltering, ThreatMasterList), so a 5.x block
// has 34 rows and a 4.x block 31, in this order.
const VersionRow kVersionRows[] = {
    {"OBQErrors", "OBQErrors",
     "select count(*) as TotalNumberOfOBQErrorsFromErrors from Errors with (nolock) where source='GVN'", false},
    {"OBQOutstandingErrors", "OutstandingErrors",
     "select count(*) as OutstandingNumberOfOBQErrorsFromErrors from Errors with (nolock)  where source='GVN' and "
     "Outstanding=1",
     false},
    {"MWTErrors", "MWTErrors",
     "select count(*) as TotalNumberOfMWTErrorsFromErrors from Errors with (nolock) where source='TQRM'", false},
    {"MWTOutstandingErrors", "MWTOutstandingErrors",
     "select count(*) as OutstandingNumberOfMWTErrorsFromErrors from Errors with (nolock) where source='TQRM' and "
     "Outstanding=1",
     false},
    {"PXAErrors", "PXAErrors",
     "select count(*) as TotalNumberOfPXAErrorsFromErrors from Errors with (nolock) where source='PXA'", false},
    // Named after its product, unlike the OBQ row, so that both reports reach the archive.
    {"PXAOutstandingErrors", "PXAOutstandingErrors",
     "select count(*) as OutstandingNumberOfPXAErrorsFromErrors from Errors with (nolock) where source='PXA' and "
     "Outstanding=1",
     false},
    {"HKQErrors", "HKQErrors",
     "select count(*) as TotalNumberOfHKQErrorsFromErrors from Errors with (nolock) where source='HKQ'", false},
    {"HKQOutstandingErrors", "HKQOutstandingErrors",
     "select count(*) as OutstandingNumberOfHKQErrorsFromErrors from Errors with (nolock) where source='HKQ' and "
     "Outstanding=1",
     false},
    {"Threats", "Threats",
     "select count(*) as TotalNumberOfThreatsFromThreatInstancesAll from ThreatInstancesAll with (nolock)", false},
    {"OutstandingThreats", "OutstandingThreats",
     "select count(*) as OutstandingNumberOfThreatsFromThreatInstancesAll from ThreatInstancesAll with (nolock) "
     "where outstanding=1",
     false},
    {"Events", "Events", "select count(*) as AllFromEvents from Events with (nolock)", false},
    {"DataControl", "DataControl",
     "select count(*) as AllDataControlFromEvents from Events with (nolock) where eventtype=1", false},
    {"DeviceControl", "DeviceControl",
     "select count(*) as AllDeviceControlFromEvents from Events with (nolock) where eventtype=2", false},
    {"AppControl", "AppControl",
     "select count(*) as AllAppControlFromEvents from Events with (nolock) where eventtype=3", false},
    {"Firewall", "Firewall", "select count(*) as AllFirewallFromEvents from Events with (nolock) where eventtype=4",
     false},
    {"Tamper", "Tamper", "select count(*) as AllTamperFromEvents from Events with (nolock) where eventtype=5", true},
    {"WebFiltering", "WebFiltering",
     "select count(*) as AllWebFilteringFromEvents from Events with (nolock) where eventtype=6", true},
    {"ComputerCount", "ComputerCount",
     "select count(*) as AllComputersFromComputersAndDeletedComputers from ComputersAndDeletedComputers with "
     "(nolock)",
     false},
    {"ComputersConnected", "ComputersConnected",
     "select count(*) as ConnectedComputersFromComputersAndDeletedComputers from ComputersAndDeletedComputers with "
     "(nolock) where Connected=1 ",
     false},
    {"ComputersManaged", "ComputersManaged",
     "select count(*) as ManagedComputersFromComputersAndDeletedComputers from ComputersAndDeletedComputers with "
     "(nolock) where Managed=1",
     false},
    {"ComputerDetails", "ComputerDetails", "select top 1000 * from ComputerListData2 with (nolock) where Managed =1",
     false},
    {"MWTData", "MWTData",
     "select c.name, s.IdentityTag, s.ConfigurationStatus, s.TQRMVersion, s.StatusRefreshedAt, s.LastBinaryUpdate, "
     "s.LastDataUpdate, s.MigrationStatus, s.MigrationResult from TQRMServers as s with (nolock) inner join "
     "computersanddeletedcomputers as c with (nolock) on c.id=s.computerid ",
     false},
    {"MaintainedLoc", "MaintainedLoc",
     "select c.name, sl.Address from TQRMLocations as sl with (nolock) inner join TQRMServers as ss on "
     "sl.PublisherIdentityTag=ss.Identitytag inner join computersanddeletedcomputers as c with (nolock) on "
     "c.id=ss.computerid",
     false},
    {"RBAUsers", "RBAUsers", "select ID, Name from Users with (nolock) ", false},
    {"RBARoles", "RBARoles", "select ID, Name from Roles with (nolock) ", false},
    {"RBASubEstates", "RBASubEstates", "Select * from SubEstates with (nolock) ", false},
    {"RBASubEstatesGrpMap", "RBASubEstatesGrpMap", "Select * from SubEstateGroupMapping with (nolock) ", false},
    {"RBAUserSubEstates", "RBAUserSubEstates", "select * from UserSubEstates with (nolock) ", false},
    {"ADSyncDdata", "ADSyncData", "select * from SyncPointData with (nolock) ", false},
    {"ExemptDevices", "ExemptDevices", "select * from ExemptedDevices with (nolock) ", false},
    {"UpgradeStatus", "UpgradeStatus", "select UpgradeStatus from Upgrade with (nolock) ", false},
    {"TQRM", "TQRM", "select * from TQRMServers with (nolock) ", false},
    {"ThreatMasterList", "ThreatMasterList",
     "SELECT ThreatType, count(*) as Number FROM dbo.ThreatMasterList with (nolock) GROUP BY ThreatType ORDER BY "
     "count(*) DESC",
     true},
    {"Packages", "Packages", "select top 1000 * from Packages with (nolock)", false},
};

// Statements of the 4.x blocks that are not the 5.x statement without " with (nolock)".
const char kConnected4[] =
    "select count(*) as ConnectedComputersFromComputersAndDeletedComputers from ComputersAndDeletedComputers where "
    "connected=1 ";
// kConnected4 also differs from the 5.x text in its lower-case connected=1, and kDetails4 selects
// a fixed column list instead of *, so both replace the statement outright instead of going
// through withoutNolock.
const char kDetails4[] =
    "select computerid, computername, domainname, DNSName, IPAddress, OS, ServicePack, Description, Connected, "
    "MessageSystemAddress, LastMessageTime, PrimaryCIDLoc, secondaryCIDLoc, InstallTime, PXAONAccess, "
    "LastScanDateTime, QuarantineCount, PackageID, PXAVersion, EngineVersion, VirusDataVersion, PackageExpiryTime, "
    "PackageNotificationTime,  IDENumber, HKQStarted, HKQVersion, HKQMode, isrebootrequired, appcontrolinstalled, "
    "AppControlOnAccess, DataControlIsInstalled, DataControlIsActive, NacInstalled, NAcAssessmentResult, "
    "NacVersion,HipsRuleVersion, HipsConfigVersion, EventCount_DataC, EventCount_DevC, EventCount_AppC, "
    "EventCount_HKQ from ComputerListData2 where Managed =1";

struct PatchRow {
    const char* keySuffix;
    const char* outputSuffix;
    const char* statement;
};

// Ten rows per patch database; the last four put Patch before the output suffix but not the key
// suffix, e.g. DetectionCriteria gives the output suffix PatchDetectionCriteria.
const PatchRow kPatchRows[] = {
    {"Agent", "Agent", "SELECT top 1000 * from dbo.Agent with (nolock)"},
    {"Computer", "Computer", "SELECT top 1000 * from dbo.Computer with (nolock)"},
    {"LastUpdateOperation", "LastUpdateOperation", "SELECT * from dbo.LastUpdateOperation with (nolock)"},
    {"SchemaVersion", "SchemaVersion", "SELECT * from dbo.SchemaVersion with (nolock)"},
    {"ThirdpartyFile", "ThirdpartyFile",
     "SELECT thirdpartyFileID, name, installPath,fileChecksum, whenCreated, lastUpdated from dbo.ThirdpartyFile with "
     "(nolock)"},
    {"Vendor", "Vendor", "SELECT count(*) as Count from dbo.vendor with (nolock)"},
    {"DetectionCriteria", "PatchDetectionCriteria", "SELECT count(*) as Count from dbo.PatchDetectionCriteria with (nolock)"},
    {"Management", "PatchManagement", "SELECT count(*) as Count from dbo.PatchManagement   with (nolock)"},
    {"CVE", "PatchCVE", "SELECT count(*) as Count from dbo.PatchCVE  with (nolock)"},
    {"Patch", "Patch", "SELECT count(*) as Count from dbo.Patch with (nolock)"},
};

// Takes the statement by value and returns the stripped copy, e.g. "from Errors with (nolock)
// where source='GVN'" becomes "from Errors where source='GVN'".
std::string withoutNolock(std::string statement) {
    const std::string hint = " with (nolock)";
    // Only the hint and its leading space go, so "Errors with (nolock)  where" keeps one of its
    // two spaces; the loop repeats because a statement such as MWTData holds the hint twice.
    for (size_t at; (at = statement.find(hint)) != std::string::npos;) statement.erase(at, hint.size());
    return statement;
}

// The template: sqlcmd -S .\corvan -d DB -E -Q "statement" -y 0 -s, -h H.
std::string command(const std::string& database, const std::string& statement, const char* header,
                    const char* beforeE = " ") {
    // beforeE is the gap between the database name and -E; only WebFiltering passes two spaces,
    // giving "-d DB  -E".
    return "sqlcmd -S .\\corvan -d " + database + beforeE + "-E -Q \"" + statement + "\" -y 0 -s, -h " + header;
}

// One console version: its code, the prefixes its keys and output names get, and the database its
// commands target.
struct Block {
    int code;
    const char* keyPrefix;
    const char* outputPrefix;
    const char* database;
};

// Builds the expected table in running order: the four version blocks (31+31+34+34 rows), ten rows
// for each of the two patch databases, then the all-databases row, 151 rows in all.
std::vector<Row> queriesPerConsoleVersion() {
    std::vector<Row> rows;
    // Keys are compared exactly, so the prefixes are kept as spelled, including the upper-case one
    // of the 0x47 block.
    const Block blocks[] = {
        {0x45, "Nqc45", "ZEP-DB-NQC45-", "CORVAN45"},
        {0x47, "NQC47", "ZEP-DB-NQC47-", "CORVAN47"},
        {0x50, "Nqc50", "ZEP-DB-NQC50-", "CORVAN50"},
        {0x51, "Nqc51", "ZEP-DB-NQC51-", "CORVAN51"},
    };
    for (const Block& b : blocks) {
        // Codes below 0x50, here 0x45 and 0x47, are the 4.x blocks: they skip fiveOnly rows, use
        // other statements and a header of 1000.
        const bool four = b.code < 0x50;
        for (const VersionRow& v : kVersionRows) {
            if (four && v.fiveOnly) continue;
            const std::string suffix = v.keySuffix;
            std::string key = b.keyPrefix + suffix;
            std::string output = b.outputPrefix + std::string(v.outputSuffix);
            // AppControl breaks the prefix pattern: both 4.x blocks give it the same key
            // Nqc4AppControl, and the 5.x blocks end its output name in v, e.g.
            // ZEP-DB-NQC50-AppControlv.
            if (suffix == "AppControl") {
                if (four) key = "Nqc4AppControl";
                else output += "v";
            }
            std::string statement = v.statement;
            // The value after -h: 1 for every 5.x row and for 4.x Packages, 1000 for every other
            // 4.x row.
            const char* header = "1";
            if (four) {
                header = suffix == "Packages" ? "1" : "1000";
                // In 4.x two statements are replaced, Packages keeps its hint and every other one
                // is stripped, e.g. OBQErrors ends in "from Errors where source='GVN'".
                if (suffix == "ComputersConnected") statement = kConnected4;
                else if (suffix == "ComputerDetails") statement = kDetails4;
                else if (suffix != "Packages") statement = withoutNolock(statement);
            }
            // WebFiltering is fiveOnly, so the two-space gap appears only in the 0x50 and 0x51
            // blocks.
            rows.push_back({b.code, key, output,
                            command(b.database, statement, header, suffix == "WebFiltering" ? "  " : " ")});
        }
    }
    // Patch rows all carry code 0xFF and header 1, with their statements as written.
    for (const char* database : {"CORVANPATCH", "CORVANPATCH51"}) {
        // Only the two listed names reach here, so anything but the first is the 51 database.
        const std::string name = database == std::string("CORVANPATCH") ? "CorvanPatch" : "CorvanPatch51";
        for (const PatchRow& p : kPatchRows)
            rows.push_back({0xFF, name + p.keySuffix, "ZEP-DB-" + name + "-" + p.outputSuffix,
                            command(database, p.statement, "1")});
    }
    // The last row passes no -d and is written out whole because it does not fit the template.
    rows.push_back({0xFF, "CorvanAllDatabases", "ZEP-DB-AllDatabases",
                    "sqlcmd -S .\\corvan -E -Q \"SELECT Name FROM sysDatabases\" -y 0 -s, -h 1"});
    return rows;
}

// Walks the table up to the first entry whose key is null; that closing entry must also have a
// null outputBaseName and command, which the two checks after the loop confirm.
std::vector<Row> tableRows() {
    std::vector<Row> rows;
    const DatabaseQuery* q = databaseQueries();
    for (; q->key; ++q) rows.push_back({q->versionCode, q->key, q->outputBaseName, q->command});
    EXPECT_EQ(q->outputBaseName, nullptr);
    EXPECT_EQ(q->command, nullptr);
    return rows;
}

TEST(DatabaseQueryTable, HoldsEachConsoleVersionsQueriesInOrder) {
    const std::vector<Row> expected = queriesPerConsoleVersion();
    const std::vector<Row> table = tableRows();
    // 151 is 124 version rows plus 21 rows with code 0xFF; the second assert lets the loop index
    // both vectors up to table.size().
    ASSERT_EQ(table.size(), 151u);
    ASSERT_EQ(expected.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        // Each failure is labelled with the row index and the expected key, so a mismatch deep in
        // the table points to its row.
        SCOPED_TRACE("row " + std::to_string(i) + " " + expected[i].key);
        EXPECT_EQ(table[i].versionCode, expected[i].versionCode);
        EXPECT_EQ(table[i].key, expected[i].key);
        EXPECT_EQ(table[i].outputBaseName, expected[i].outputBaseName);
        EXPECT_EQ(table[i].command, expected[i].command);
    }
}

TEST(DatabaseQueryTable, BlocksHaveTheirSizesAndTellingRows) {
    // Indexed directly by versionCode; 256 slots reach code 0xFF.
    std::vector<int> perCode(256);
    for (const Row& r : tableRows()) ++perCode[r.versionCode];
    EXPECT_EQ(perCode[0x45], 31);
    EXPECT_EQ(perCode[0x47], 31);
    EXPECT_EQ(perCode[0x50], 34);
    EXPECT_EQ(perCode[0x51], 34);
    // 21 is ten rows for each patch database plus the all-databases row.
    EXPECT_EQ(perCode[0xFF], 21);

    // Two rows written out in full, independent of the template above.
    const std::vector<Row> table = tableRows();
    // The 0x45 block opens the table, so its first row is OBQErrors in 4.x form: hint removed and
    // -h 1000.
    EXPECT_EQ(table.front().key, "Nqc45OBQErrors");
    EXPECT_EQ(table.front().outputBaseName, "ZEP-DB-NQC45-OBQErrors");
    EXPECT_EQ(table.front().command,
              "sqlcmd -S .\\corvan -d CORVAN45 -E -Q \"select count(*) as TotalNumberOfOBQErrorsFromErrors from "
              "Errors where source='GVN'\" -y 0 -s, -h 1000");
    // The last eleven rows are the second patch database's ten and the all-databases row, so
    // size-11 is that database's first row, Agent.
    const Row& agent51 = table[table.size() - 11];
    EXPECT_EQ(agent51.key, "CorvanPatch51Agent");
    EXPECT_EQ(agent51.outputBaseName, "ZEP-DB-CorvanPatch51-Agent");
    EXPECT_EQ(agent51.command,
              "sqlcmd -S .\\corvan -d CORVANPATCH51 -E -Q \"SELECT top 1000 * from dbo.Agent with (nolock)\" -y 0 "
              "-s, -h 1");
}

TEST(DatabaseQueryTable, OutputNamesAreUnique) {
    // The archive adds a path once: two rows with one output name would lose a report.
    std::set<std::string> seen;
    // insert's second is false for a name already seen; the streamed name shows which one
    // repeated.
    for (const Row& r : tableRows()) EXPECT_TRUE(seen.insert(r.outputBaseName).second) << r.outputBaseName;
}

}  // namespace
