// What the record of a run takes from each result as the logs have it: outcome, error text,
// commands and their exit codes, problems, file counts, and the facts the engineer asks first.
#include "engine/core/run_recorder.h"
#include "engine/report/run_summary.h"

#include "support/sim_test.h"

using namespace zep;
using zep::report::Problem;
using zep::report::TaskOutcome;

namespace {

class RunRecorderTest : public SimTest {
protected:
    // The same archive name and flags open every test's run. In ServicesDrivesAndTheScannerDriver,
    // PC042 appears only in this archive name.
    RunRecorderTest() { recorder.start(kFlagSysinfo | kFlagCorvan, 1, "7", "C:\\out\\PC042_20121003_141502_zeplog.zip"); }

    // Records one task of the section whose result is the XML text.
    const report::TaskRecord& record(const char* section, const char* product, const char* taskXml,
                                     const char* resultXml) {
        // Both strings are parsed with TinyXML. A malformed one would leave RootElement null and
        // be dereferenced below.
        TiXmlDocument task, result;
        task.Parse(taskXml);
        result.Parse(resultXml);
        recorder.beginTask();
        recorder.endTask(section, product, *task.RootElement(), *result.RootElement(), {});
        // The record is rebuilt from everything the recorder holds, so run.tasks grows by one with
        // each call. The returned reference points into run and is valid only until the next call
        // replaces it.
        run = recorder.record({}, {});
        return run.tasks.back();
    }

    RunRecorder recorder;
    report::RunRecord run;
};

// Problems are joined as "kind [subject] text" with "; " between them. A task with no problems
// gives an empty string.
std::string problems(const report::TaskRecord& task) {
    std::string text;
    for (const Problem& p : task.problems)
        text += std::string(text.empty() ? "" : "; ") + report::kindName(p.kind) + " [" + p.subject + "] " + p.text;
    return text;
}

}  // namespace

// Six result shapes are checked. No Error means success, and an Error on the root means failure,
// or a time limit for the timeout text. A child's stop error gives Stopped, and a nonzero ExitCode
// adds a problem named after that child. An error inside a process leaves the task succeeded, and
// for collected files "(trunc)" marks a cut file.
TEST_F(RunRecorderTest, EachResultShapeGivesItsOutcomeAndProblems) {
    const struct {
        const char* task;
        const char* result;
        TaskOutcome outcome;
        const char* error;
        const char* problems;
    } cases[] = {
        {"<OS/>", "<OS><ComputerName>PC042</ComputerName></OS>", TaskOutcome::Succeeded, "", ""},
        {"<Nonsense/>", "<Nonsense Error='Unrecognised XML node.'/>", TaskOutcome::Failed, "Unrecognised XML node.",
         "failed [] Unrecognised XML node."},
        {"<IpConfig/>", "<IpConfig Error='Timed out while gathering this information.'/>", TaskOutcome::TimeLimit,
         "Timed out while gathering this information.", "time limit [] Timed out while gathering this information."},
        {"<net-group/>",
         "<net-group><AllGroups Success='Command output archived' ExitCode='0'/>"
         "<CorvanUser Success='Command output archived' ExitCode='2'/>"
         "<Administrators Error='The collection was stopped before the command ended.'/></net-group>",
         TaskOutcome::Stopped, "The collection was stopped before the command ended.",
         "exit code [CorvanUser] exit code 2; stopped [Administrators] The collection was stopped before the command "
         "ended."},
        {"<Proc/>",
         "<ProcessInfo><Process name='smss.exe'><Modules Error='Could not create snapshot of modules (error 5)'/>"
         "<Threads/></Process></ProcessInfo>",
         TaskOutcome::Succeeded, "", "not read [smss.exe Modules] Could not create snapshot of modules (error 5)"},
        {"<CollectFiles path='C:\\x\\*'/>",
         "<CollectFiles PathOnDisk='C:\\x\\*'><File Name='\\\\?\\C:\\x\\big.log(trunc)' Status='Archive successful'/>"
         "<File Name='\\\\?\\C:\\x\\a.log' Error='Failed to archive'/><LinkNotFollowed name='C:\\x\\loop' "
         "sameAs='C:\\x'/></CollectFiles>",
         TaskOutcome::Succeeded, "",
         "cut [\\\\?\\C:\\x\\big.log(trunc)] archived cut to its size limit; not read [\\\\?\\C:\\x\\a.log] "
         "Failed to archive; link not followed [C:\\x\\loop] leads back to C:\\x"},
    };
    for (const auto& c : cases) {
        const report::TaskRecord& task = record("sysinfo", "", c.task, c.result);
        EXPECT_EQ(task.outcome, c.outcome) << c.result;
        EXPECT_EQ(task.error, c.error) << c.result;
        EXPECT_EQ(problems(task), c.problems) << c.result;
    }
    // The last case is the CollectFiles one. big.log counts as both collected and cut, while a.log
    // failed, so it is in neither count.
    const report::TaskRecord& collected = run.tasks.back();
    EXPECT_EQ(collected.subject, "C:\\x\\*");
    EXPECT_EQ((std::vector<uint64_t>{collected.filesCollected, collected.filesCut, collected.filesListed}),
              (std::vector<uint64_t>{1, 1, 0}));
    // net-group is the fourth task recorded. It has two commands, matching the two children that
    // carry ExitCode.
    EXPECT_EQ(run.tasks[3].commands.size(), 2u);
    // The name comes from the task XML ("Proc"), not from the result's root ("ProcessInfo").
    EXPECT_EQ(run.tasks[4].name, "Proc");
}

// Tasks of the corvan section give product facts. The name comes from the product argument, the
// version from FileVersion, and the folder from the Dir name with its prefix and trailing
// backslash removed.
TEST_F(RunRecorderTest, ProductsAndWhatTheyFound) {
    record("corvan", "Corvan Anti-Virus", "<ListFiles path='C:\\P\\*'/>",
           "<ListFiles PathOnDisk='C:\\P\\*'><Dir Name='\\\\?\\C:\\P\\'/>"
           "<File Name='\\\\?\\C:\\P\\av.exe' FileVersion='10.8.1.2'/></ListFiles>");
    record("corvan", "Corvan Lockvane", "<ListFiles path='C:\\L\\*.log'/>", "<ListFiles PathOnDisk='C:\\L\\*.log'/>");
    // endRun comes before the final record, as the run would end.
    recorder.endRun(report::RunOutcome::Finished);
    run = recorder.record({}, {});

    ASSERT_TRUE(run.facts.products);
    ASSERT_EQ(run.facts.products->size(), 2u);
    const report::ProductFact& av = (*run.facts.products)[0];
    EXPECT_EQ((std::vector<std::string>{av.name, av.version, av.folder}),
              (std::vector<std::string>{"Corvan Anti-Virus", "10.8.1.2", "C:\\P"}));
    EXPECT_TRUE(av.found);
    EXPECT_FALSE((*run.facts.products)[1].found);
    // A listing that matched nothing makes its product not found and adds a "found nothing"
    // problem without a subject.
    EXPECT_EQ(problems(run.tasks[1]), "found nothing [] nothing matched C:\\L\\*.log");
    // Only the File element counts as listed, not the Dir.
    EXPECT_EQ(run.tasks[0].filesListed, 1u);
    // Facts that no task of the run collected stay unknown.
    EXPECT_FALSE(run.facts.fixedDrives);
    EXPECT_FALSE(run.facts.lastStart);
    EXPECT_FALSE(run.facts.productServicesRunning);
    EXPECT_FALSE(run.facts.scannerDriver);
}

// Of the two started services, only one is kept. Of the two drives, only the fixed one is kept,
// with its root as "C:\". A CollectReg result naming the PXAOnAccess key gives the scanner driver
// fact.
TEST_F(RunRecorderTest, ServicesDrivesAndTheScannerDriver) {
    record("sysinfo", "", "<Services/>",
           "<Services><br>These Windows services are started:</br><br>   Corvan Anti-Virus Service</br>"
           "<br>   Plug and Play</br></Services>");
    record("sysinfo", "", "<OS/>",
           "<OS><DriveInformation><Drive Name='A' Type='removable media'/><Drive Name='C' Type='fixed'/>"
           "</DriveInformation></OS>");
    record("corvan", "Corvan registry", "<CollectReg reg='HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\PXAOnAccess'/>",
           "<CollectReg Name='HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\PXAOnAccess' OutputFile='x'/>");
    recorder.endRun(report::RunOutcome::Stopped);
    run = recorder.record({}, {});

    EXPECT_EQ(run.facts.productServicesRunning, std::vector<std::string>{"Corvan Anti-Virus Service"});
    ASSERT_TRUE(run.facts.fixedDrives);
    ASSERT_EQ(run.facts.fixedDrives->size(), 1u);
    EXPECT_EQ((*run.facts.fixedDrives)[0].root, "C:\\");
    EXPECT_EQ(run.facts.scannerDriver, "installed: service key PXAOnAccess found");
    // A run that ended as Stopped gets exit code 2.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.computer, "PC042");
    // The registry task, recorded under a product, makes that product found.
    EXPECT_TRUE((*run.facts.products)[0].found);
}
