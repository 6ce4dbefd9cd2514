// Gathering Qt's messages for our own: what is said on the collecting
// thread goes to the innermost collector, what other threads say goes on
// to the handler installed before, and that handler is back afterwards.
#include "io/QtMessageCollector.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace velk;

namespace {

// The handler a program had before any collector: it records what reaches it.
std::mutex PassedLock;
QStringList Passed;

void Record(QtMsgType, const QMessageLogContext&, const QString& Text)
{
    const std::lock_guard<std::mutex> Guard(PassedLock);
    Passed << Text;
}

class QtMessageCollectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Passed.clear();
        Before = qInstallMessageHandler(Record);
    }
    void TearDown() override { qInstallMessageHandler(Before); }

    QtMessageHandler Before = nullptr;
};

TEST_F(QtMessageCollectorTest, MessagesOnTheThreadGoToTheInnermostCollectorOnly)
{
    {
        TQtMessageCollector Outer;
        qWarning("first");
        {
            TQtMessageCollector Inner;
            qWarning("second");
            qDebug("third");
            EXPECT_EQ(Inner.Messages(), (QStringList{QStringLiteral("second"), QStringLiteral("third")}));
        }
        qWarning("fourth");
        EXPECT_EQ(Outer.Messages(), (QStringList{QStringLiteral("first"), QStringLiteral("fourth")}));
    }
    EXPECT_TRUE(Passed.isEmpty()) << Passed.join(QLatin1Char('|')).toStdString();
    qWarning("after");
    EXPECT_EQ(Passed, QStringList{QStringLiteral("after")}) << "the handler before is not back";
}

TEST_F(QtMessageCollectorTest, OtherThreadsMessagesGoOnToTheHandlerBefore)
{
    TQtMessageCollector Collector;
    std::thread([] { qWarning("elsewhere"); }).join();
    EXPECT_TRUE(Collector.Messages().isEmpty());
    EXPECT_EQ(Passed, QStringList{QStringLiteral("elsewhere")});
}

// Two threads collect at the same time; each gets its own messages, and
// the one that ends first does not take the other's routing away.
TEST_F(QtMessageCollectorTest, ThreadsCollectAtOnceEachTheirOwn)
{
    std::atomic<int> Started{0};
    std::atomic<bool> FirstDone{false};
    QStringList First, Second;
    std::thread A([&] {
        TQtMessageCollector C;
        ++Started;
        while (Started.load() < 2) {
        }
        qWarning("a");
        First = C.Messages();
    });
    std::thread B([&] {
        TQtMessageCollector C;
        ++Started;
        while (Started.load() < 2) {
        }
        A.join();
        FirstDone = true;
        qWarning("b");
        Second = C.Messages();
    });
    B.join();
    EXPECT_TRUE(FirstDone.load());
    EXPECT_EQ(First, QStringList{QStringLiteral("a")});
    EXPECT_EQ(Second, QStringList{QStringLiteral("b")});
    EXPECT_TRUE(Passed.isEmpty()) << Passed.join(QLatin1Char('|')).toStdString();
}

TEST_F(QtMessageCollectorTest, JoinedIsOneLineOfTheMessagesWithoutTheirBreaks)
{
    TQtMessageCollector Collector;
    qWarning("  TIFFAppendToStrip:\nWrite error  ");
    qWarning(" ");
    qWarning("QWebpHandler::write() failed");
    EXPECT_EQ(Collector.Joined(), QStringLiteral("TIFFAppendToStrip: Write error; QWebpHandler::write() failed"));
}

} // namespace
