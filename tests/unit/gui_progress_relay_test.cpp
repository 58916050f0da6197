#include "gui/progress_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using zepgui::ProgressRelay;

namespace {

using Files = std::vector<std::string>;

// The dialog's side: a list view fed from the relay's updates.
struct View {
    Files rows;
    int32_t position = -1;
    std::string status = "Collection information ...";

    void apply(ProgressRelay& relay) {
        ProgressRelay::Update update = relay.take(rows.size());
        if (update.progressReported) {
            position = update.tasksDone;
            status = update.statusText;
        }
        rows.insert(rows.end(), update.newFiles.begin(), update.newFiles.end());
    }
};

}  // namespace

TEST(GuiProgressRelayTest, OneNotificationUntilTheDialogTakesTheState) {
    ProgressRelay relay;
    View view;
    Files archived = {"C:\\zepconfig.xml", "C:\\Temp\\zep\\zeplog.xml"};

    EXPECT_TRUE(relay.publishFiles(archived));
    // The status line keeps its text until the engine reports progress.
    view.apply(relay);
    EXPECT_EQ(view.rows, archived);
    EXPECT_EQ(view.status, "Collection information ...");
    EXPECT_EQ(view.position, -1);

    EXPECT_TRUE(relay.publishProgress(0, "Collecting system information ..."));
    EXPECT_FALSE(relay.publishProgress(1, "Collecting system information ..."));
    archived.push_back("C:\\Temp\\zep\\ZEP-Sysinfo-Tasklist.csv");
    EXPECT_FALSE(relay.publishFiles(archived));
    // Nothing new: no notification even after the dialog took the state.
    view.apply(relay);
    EXPECT_FALSE(relay.publishFiles(archived));
    EXPECT_EQ(view.rows, archived);
    EXPECT_EQ(view.position, 1);
    EXPECT_EQ(view.status, "Collecting system information ...");

    // A change after the dialog took the state asks for a new notification.
    EXPECT_TRUE(relay.publishProgress(2, "Collecting logs from Corvan products ..."));
    view.apply(relay);
    EXPECT_EQ(view.position, 2);
    EXPECT_EQ(view.status, "Collecting logs from Corvan products ...");
}

TEST(GuiProgressRelayTest, ListMirrorsTheEngineListWhateverTheDialogAlreadyShows) {
    ProgressRelay relay;
    Files archived;
    for (int i = 0; i < 5; ++i) archived.push_back("file" + std::to_string(i));
    relay.publishFiles(archived);
    EXPECT_EQ(relay.take(0).newFiles, archived);
    EXPECT_EQ(relay.take(3).newFiles, (Files{"file3", "file4"}));
    EXPECT_TRUE(relay.take(5).newFiles.empty());
    // Equal names are separate entries: the engine lists a file again when it archives it again.
    archived.push_back("file0");
    relay.publishFiles(archived);
    EXPECT_EQ(relay.take(5).newFiles, (Files{"file0"}));
}

// The engine's callbacks on a worker thread, the dialog's messages on this one: every
// notification posted is handled, and at the end the view shows every file in order and the
// last progress.
TEST(GuiProgressRelayTest, WorkerAndDialogThreadsMeetOnlyInTheRelay) {
    ProgressRelay relay;
    std::mutex queueLock;
    std::condition_variable posted;
    std::deque<bool> queue;  // true: the run has ended
    size_t mostWaiting = 0;
    auto post = [&](bool ended) {
        std::lock_guard<std::mutex> guard(queueLock);
        queue.push_back(ended);
        mostWaiting = std::max(mostWaiting, queue.size());
        posted.notify_one();
    };

    constexpr int kTasks = 2000;
    Files archived;
    std::thread worker([&] {
        for (int task = 1; task <= kTasks; ++task) {
            archived.push_back("C:\\Temp\\zep\\file" + std::to_string(task) + ".txt");
            if (relay.publishFiles(archived)) post(false);
            if (relay.publishProgress(task, task <= kTasks / 2 ? "first" : "second")) post(false);
        }
        post(true);
    });

    View view;
    for (bool ended = false; !ended;) {
        std::unique_lock<std::mutex> lock(queueLock);
        posted.wait(lock, [&] { return !queue.empty(); });
        ended = queue.front();
        queue.pop_front();
        lock.unlock();
        view.apply(relay);
    }
    worker.join();

    EXPECT_EQ(view.rows, archived);
    EXPECT_EQ(view.position, kTasks);
    EXPECT_EQ(view.status, "second");
    // Notifications are coalesced: at most one waits in the queue, besides the end of the run.
    EXPECT_LE(mostWaiting, 2u);
}
