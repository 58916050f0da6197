// The report page and the manifest written from a run's record: machine texts stay text, the
// page makes no request, long lists say what they leave out, and both documents tell the same.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/report/html_text.h"
#include "engine/report/manifest_json.h"
#include "engine/report/report_html.h"
#include "engine/report/run_summary.h"

using namespace zep::report;

namespace {

// Names that would become markup if pasted raw, quotes and an ampersand, and non-ASCII UTF-8 that
// must pass through unchanged. sampleRun uses the first as the cut file's name; the page test also
// sets the second as the computer name.
const char* const kHostileNames[] = {
    "<img src=x onerror=alert(1)>.txt",
    "</table><script>alert(1)</script>",
    "\"quoted\" and 'single' & more",
    "Привет \xE4\xB8\xAD\xE6\x96\x87 ü.log",
};

// Counts overlapping matches, because each search restarts one character past the last hit: "aaa"
// in "aaaa" is found at 0 and 1, giving 2.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Sets only section, name and outcome; every other field keeps its default.
TaskRecord task(const char* section, const char* name, TaskOutcome outcome = TaskOutcome::Succeeded) {
    TaskRecord t;
    t.section = section;
    t.name = name;
    t.outcome = outcome;
    return t;
}

// A run of one failed task, one with a hostile file cut and one product task that found nothing.
RunRecord sampleRun() {
    RunRecord run;
    run.computer = "PC042";
    run.operatingSystem = "Windows NT 6.1, build 7601";
    run.startUtc = "2012-10-03T14:15:02Z";
    run.endUtc = "2012-10-03T14:16:02Z";
    run.programVersion = "1.4.0";
    run.configurationVersion = "2024.1";
    run.archiveName = "PC042_20121003_141502_zeplog.zip";
    run.sections = {"sysinfo", "corvan"};
    // Fields are name, size, compressed size, crc32 and sha1. An empty sha1 leaves the key out of
    // the manifest. Sizes add up to 1000+5000=6000 and 300+900=1200, the byte totals the page
    // shows.
    run.entries = {{"Temp/zep/ZEP-Sysinfo-Tasklist.csv", 1000, 300, 0xCAFEBABE, ""},
                   {"Temp/zep/a.log(trunc)", 5000, 900, 7, "0123456789ABCDEF0123456789ABCDEF01234567"}};
    TaskRecord failed = task("sysinfo", "IpConfig", TaskOutcome::Failed);
    failed.error = "Could not create child process ipconfig: error 2";
    // The failure problem has an empty subject and repeats the task's error text.
    failed.problems.push_back({Problem::Kind::Failed, "", failed.error});
    TaskRecord collected = task("sysinfo", "CollectFiles");
    // Entries are indices into run.entries; index 1 is the cut log, which the manifest names in
    // full.
    collected.entries = {1};
    collected.filesCollected = 1;
    collected.filesCut = 1;
    collected.problems.push_back({Problem::Kind::Cut, kHostileNames[0], "archived cut to its size limit"});
    TaskRecord product = task("corvan", "ListFiles");
    product.product = "Corvan Anti-Virus";
    // Together with the failure and the cut, this gives three problems. That is the "3 things need
    // attention" in the page heading.
    product.problems.push_back({Problem::Kind::FoundNothing, "", "nothing matched C:\\Program Files\\Corvan\\*"});
    // A fourth task that ran one command with exit code 0. Only tasks with commands get an
    // exitCode in the manifest.
    TaskRecord commands = task("sysinfo", "tasklist");
    commands.entries = {0};
    commands.commands = {{"tasklist", 0}};
    // Order matters: later checks index tasks[1], tasks[3] and the attention rows in this order.
    run.tasks = {failed, collected, product, commands};
    return run;
}

}  // namespace

TEST(RunDocumentsTest, MachineTextsAreEscapedAsText) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"<img src=x onerror=alert(1)>.txt", "&lt;img src=x onerror=alert(1)&gt;.txt"},
        {"</table><script>", "&lt;/table&gt;&lt;script&gt;"},
        {"a \"b\" 'c' & d", "a &quot;b&quot; &#39;c&#39; &amp; d"},
        {"Привет ü", "Привет ü"},
        {std::string("nul\0end", 7), "nul\xEF\xBF\xBD" "end"},
        {"\xC3(", "\xEF\xBF\xBD("},          // a lead byte without its continuation
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is no UTF-8
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    // Markup characters become entities, with the single quote as &#39;. Valid UTF-8 is kept, up
    // to four-byte sequences. A NUL becomes one replacement sequence. A lead byte without its
    // continuation becomes one replacement while the following "(" is kept. A surrogate's three
    // bytes become three replacements.
    for (const auto& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

TEST(RunDocumentsTest, HostileNamesStayTextAndThePageMakesNoRequest) {
    RunRecord run = sampleRun();
    // Each name goes in as a task subject, a problem subject and text, and an archive entry, so
    // every path that prints machine text is exercised.
    for (const char* name : kHostileNames) {
        TaskRecord t = task("sysinfo", "CollectFiles", TaskOutcome::Succeeded);
        t.subject = name;
        t.problems.push_back({Problem::Kind::ItemNotRead, name, std::string("could not read ") + name});
        run.tasks.push_back(t);
        run.entries.push_back({name, 1, 1, 1, ""});
        run.tasks.back().entries = {run.entries.size() - 1};
    }
    // The computer name covers the header's fields.
    run.computer = kHostileNames[1];
    const std::string page = reportHtml(run);

    EXPECT_EQ(occurrences(page, "<script"), 0u);
    EXPECT_EQ(occurrences(page, "<img"), 0u);
    EXPECT_EQ(occurrences(page, "onerror=alert(1)>"), 0u);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;.txt"), std::string::npos);
    EXPECT_NE(page.find("&quot;quoted&quot; and &#39;single&#39; &amp; more"), std::string::npos);
    EXPECT_NE(page.find("Привет \xE4\xB8\xAD\xE6\x96\x87 ü.log"), std::string::npos);
    // Every source is refused but the page's own style; nothing names another resource.
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                        "style-src 'unsafe-inline';"),
              std::string::npos);
    // Escaping turns a name's double quote into &quot;, so a sequence such as src=" can only come
    // from markup the page emits itself.
    for (const char* loads : {"src=\"", "href=", "url(", "@import", "<link", "<iframe", "<object", "<form"})
        EXPECT_EQ(occurrences(page, loads), 0u) << loads;
}

TEST(RunDocumentsTest, TopTellsTheOutcomeAndTheCounts) {
    const struct {
        RunOutcome outcome;
        bool problems;
        const char* header;
    } cases[] = {
        {RunOutcome::Finished, false, "<header class=\"finished\" data-outcome=\"finished\">\n<h1>Finished: every task succeeded</h1>"},
        {RunOutcome::Finished, true, "<header class=\"attention\" data-outcome=\"finished\">\n<h1>Finished: 1 of 4 tasks failed; 3 things need attention</h1>"},
        {RunOutcome::Stopped, true, "<header class=\"stopped\" data-outcome=\"stopped\">\n<h1>Stopped on request after 4 tasks; 3 things need attention</h1>"},
    };
    for (const auto& c : cases) {
        RunRecord run = sampleRun();
        run.outcome = c.outcome;
        // Without problems, every task is marked succeeded, giving the "finished" class and
        // heading. With problems the class becomes "attention", while data-outcome still says
        // finished.
        if (!c.problems) {
            for (TaskRecord& t : run.tasks) {
                t.problems.clear();
                t.outcome = TaskOutcome::Succeeded;
            }
        }
        const std::string page = reportHtml(run);
        EXPECT_NE(page.find(c.header), std::string::npos) << page.substr(0, 3000);
        // The outcome header comes before the attention list.
        EXPECT_LT(page.find("<header"), page.find("id=\"attention\""));
        EXPECT_EQ(page.find("Nothing needs attention") != std::string::npos, !c.problems);
        EXPECT_EQ(occurrences(page, "<tr class=\"attention"), c.problems ? 3u : 0u);
    }
    const std::string page = reportHtml(sampleRun());
    // sampleRun has 4 tasks: 1 failed and 3 succeeded, with 1 file cut and 2 entries. The byte
    // totals are 6000 uncompressed and 1200 compressed.
    for (const char* count : {"data-count=\"tasks\">4<", "data-count=\"failed\">1<", "data-count=\"succeeded\">3<",
                              "data-count=\"filesCut\">1<", "data-count=\"entries\">2<", "data-bytes=\"6000\"",
                              "data-bytes=\"1200\""})
        EXPECT_NE(page.find(count), std::string::npos) << count;
}

TEST(RunDocumentsTest, FactsNotCollectedAreSaidSo) {
    RunRecord run = sampleRun();
    // sampleRun leaves every fact unset, and each unset fact is reported as not collected rather
    // than left blank.
    std::string page = reportHtml(run);
    for (const char* fact : {"Products: not collected by this run.", "<th>Scanner driver</th><td><span class=\"missing\">not collected",
                             "<th>Fixed drives</th><td><span class=\"missing\">not collected",
                             "<th>Last start of the system</th><td><span class=\"missing\">not collected"})
        EXPECT_NE(page.find(fact), std::string::npos) << fact;

    run.facts.products = std::vector<ProductFact>{{"Corvan Anti-Virus", true, "10.8.1.2", "C:\\Program Files\\Corvan"}};
    // 5<<30 bytes is shown as "5.00 GB"; an unknown free space is said so for that drive alone.
    run.facts.fixedDrives = std::vector<DriveFact>{{"C:\\", uint64_t{5} << 30}, {"D:\\", std::nullopt}};
    run.facts.lastStart = "03/10/2012, 08:00:00";
    // An empty list differs from an unset one: it shows "none", not "not collected".
    run.facts.productServicesRunning = std::vector<std::string>{};
    run.facts.scannerDriver = "installed: service key PXAOnAccess found";
    page = reportHtml(run);
    EXPECT_NE(page.find("<td>Corvan Anti-Virus</td><td>yes</td><td>10.8.1.2</td>"), std::string::npos);
    EXPECT_NE(page.find("C:\\ 5.00 GB free; D:\\ free space not known"), std::string::npos);
    EXPECT_NE(page.find("<th>Products' services running</th><td>none</td>"), std::string::npos);
    EXPECT_EQ(page.find("not collected"), std::string::npos);
}

TEST(RunDocumentsTest, LongListsAreFoldedAndSayWhatTheyLeaveOut) {
    RunRecord run;
    // Ten entries of 10 bytes each make the 100 bytes in the entries summary.
    run.entries.assign(10, EntryRecord{"Temp/zep/part.bin", 10, 5, 1, ""});
    TaskRecord many = task("sysinfo", "CollectFiles");
    for (size_t i = 0; i < run.entries.size(); ++i) many.entries.push_back(i);
    // Five problems more than the page shows: only kAttentionRowsShown rows are drawn, and a note
    // counts the rest and points to the manifest.
    for (size_t i = 0; i < kAttentionRowsShown + 5; ++i) many.problems.push_back({Problem::Kind::Cut, "f", "cut"});
    // kTaskRowsOpen+1 plain tasks plus the many-entry task make kTaskRowsOpen+2 tasks. That
    // exceeds the open limit, so the full list is folded behind "Show all".
    run.tasks.assign(kTaskRowsOpen + 1, task("sysinfo", "OS"));
    run.tasks.push_back(many);
    const std::string page = reportHtml(run);

    EXPECT_EQ(occurrences(page, "<tr class=\"attention"), kAttentionRowsShown);
    // Of the rows drawn, the first kAttentionRowsOpen are open and the remainder sit behind one
    // fold.
    EXPECT_NE(page.find("<summary>" + std::to_string(kAttentionRowsShown - kAttentionRowsOpen) + " more</summary>"),
              std::string::npos);
    EXPECT_NE(page.find("5 more are left out here; zepmanifest.json lists every one."), std::string::npos);
    EXPECT_NE(page.find("<summary>Show all " + std::to_string(kTaskRowsOpen + 2) + " tasks</summary>"), std::string::npos);
    // Two entries are named, and the other 8 are summed up.
    EXPECT_NE(page.find("and 8 more; 10 in all, 100 bytes"), std::string::npos);
    // Every task still gets a row, folded or not.
    EXPECT_EQ(occurrences(page, "<tr class=\"task\""), kTaskRowsOpen + 2);
}

TEST(RunDocumentsTest, ManifestHoldsTheRecordAndTheSameAttentionList) {
    RunRecord run = sampleRun();
    run.outcome = RunOutcome::Stopped;
    run.exitCode = 2;
    run.laterEntries = {"Temp/zepmanifest.json", "cfg/zepconfig.xml", "Temp/zeplog.xml"};
    // Invalid bytes in a subject. Each one is replaced in the manifest, so parse, which throws on
    // invalid UTF-8, succeeds.
    run.tasks[1].subject = "\xFF\xFE not UTF-8";
    const nlohmann::json manifest = nlohmann::json::parse(manifestJson(run));

    EXPECT_EQ(manifest["schemaVersion"], kManifestSchemaVersion);
    EXPECT_EQ(manifest["outcome"], "stopped");
    EXPECT_EQ(manifest["exitCode"], 2);
    EXPECT_EQ(manifest["start"], "2012-10-03T14:15:02Z");
    EXPECT_EQ(manifest["counts"]["tasks"], 4);
    EXPECT_EQ(manifest["counts"]["compressedBytes"], 1200);
    const auto& entries = manifest["archive"]["entries"];
    ASSERT_EQ(entries.size(), 2u);
    // An entry without a sha1 has exactly these four keys.
    EXPECT_EQ(entries[0], nlohmann::json({{"name", "Temp/zep/ZEP-Sysinfo-Tasklist.csv"}, {"size", 1000},
                                          {"compressedSize", 300}, {"crc32", 0xCAFEBABE}}));
    EXPECT_EQ(entries[1]["sha1"], "0123456789ABCDEF0123456789ABCDEF01234567");
    EXPECT_EQ(manifest["archive"]["laterEntries"].size(), 3u);
    EXPECT_EQ(manifest["tasks"][1]["subject"], "\xEF\xBF\xBD\xEF\xBF\xBD not UTF-8");
    EXPECT_EQ(manifest["tasks"][1]["entries"], nlohmann::json({"Temp/zep/a.log(trunc)"}));
    EXPECT_EQ(manifest["tasks"][3]["exitCode"], 0);
    EXPECT_FALSE(manifest["tasks"][0].contains("exitCode"));
    EXPECT_EQ(manifest["tasks"][0]["error"], "Could not create child process ipconfig: error 2");
    // Unset facts are written as null, not omitted.
    EXPECT_TRUE(manifest["facts"]["products"].is_null());

    const auto& attention = manifest["needsAttention"];
    // The page and the manifest take their attention list from attentionRows, so count and order
    // match.
    const std::vector<AttentionRow> rows = attentionRows(run);
    ASSERT_EQ(attention.size(), rows.size());
    // Index 1 is the cut. Rows follow task order: the failure, the cut, then the product task.
    EXPECT_EQ(attention[1], nlohmann::json({{"kind", "cut"}, {"section", "sysinfo"}, {"task", "CollectFiles"},
                                            {"subject", kHostileNames[0]}, {"text", "archived cut to its size limit"}}));
    EXPECT_EQ(attention[2]["product"], "Corvan Anti-Virus");
}
