// The request "BvWatchdogForce" over the user's local socket: the running
// instance receives force/clear/show, a second one finds it and hands over,
// a socket of a killed instance is replaced, anything else is left alone.
#include "watchdog/ForceRequest.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// The folder is new with each call and the socket file is not made, so a test starts with a free
// name unless it puts something there itself.
QString freshSocketName() {
  return bvtest::newTempDir(QStringLiteral("force")) + QStringLiteral("/BvWatchdogForce-test");
}

// Sends from another thread (as another program would) while this thread
// keeps the server's events going; returns what the sender reported.
bool sendWhileServing(TForceRequest request, const QString &name, QString *error = nullptr) {
  // -1 while the sender is still at work, then 0 or 1. It is atomic because the loop below reads
  // it while the other thread may be writing it.
  std::atomic<int> result{-1};
  QString err;
  // SendForceRequest waits for the answer. Called on this thread it would keep the server, which
  // lives here too, from ever giving one.
  std::thread sender([&] { result = SendForceRequest(request, 5000, name, &err) ? 1 : 0; });
  QDeadlineTimer deadline(bvtest::kWaitGuardMs);
  while (result < 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The sender refers to local variables of this function, so it has to be finished before they
  // go. Joining also makes err readable without a lock.
  sender.join();
  if (error) *error = err;
  return result == 1;
}

// A socket file that nobody listens on, as a killed instance leaves it.
void makeDeadSocket(const QString &path) {
  // bind makes the file and listen is never called, so a connection to it is refused, just as
  // after the owner's death.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray p = QFile::encodeName(path);
  // Strictly less, so that at least one byte of the zeroed sun_path is left to end the string.
  ASSERT_LT(size_t(p.size()), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  ::close(fd);  // the file stays, nobody accepts on it
}

}  // namespace

TEST(ForceRequest, LinesRoundTripAndUnknownLinesAreRefused) {
  // Where ok is false, request merely fills the column and is not compared.
  struct Case {
    const char *line;
    bool ok;
    TForceRequest request;
  } cases[] = {
      {"force\n", true, frForce},   {"clear\n", true, frClear}, {"show\n", true, frShow}, {"FORCE\r\n", true, frForce},
      {"forced\n", false, frClear}, {"\n", false, frClear},     {"1\n", false, frClear},
  };
  for (const Case &c : cases) {
    TForceRequest r = frClear;
    // "FORCE\r\n" is accepted, so neither case nor a carriage return matters, while "forced\n"
    // shows that a known word at the start is not enough.
    EXPECT_EQ(ParseForceRequestLine(c.line, r), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(r, c.request) << c.line;
    }
  }
  // What the sender writes has to be what the server reads: each request goes through both
  // functions and must come out unchanged.
  for (TForceRequest r : {frClear, frForce, frShow}) {
    TForceRequest back = frShow;
    ASSERT_TRUE(ParseForceRequestLine(ForceRequestLine(r), back));
    EXPECT_EQ(back, r);
  }
}

TEST(ForceRequest, DefaultNameIsPerUserInTheRuntimeFolder) {
  const QString name = ForceRequestSocketName();
  EXPECT_EQ(QFileInfo(name).fileName(), QStringLiteral("BvWatchdogForce-%1").arg(::getuid()));
  // QDir brings the variable into the same form as the name, so a trailing slash in it makes no
  // difference.
  EXPECT_EQ(QFileInfo(name).absolutePath(), QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).absolutePath());
  // Without a runtime folder the temporary folder serves.
  bvtest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(QFileInfo(ForceRequestSocketName()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
}

TEST(ForceRequest, RunningInstanceReceivesEachRequestAndAnswers) {
  const QString name = freshSocketName();
  TForceRequestServer server;
  ASSERT_EQ(server.Listen(name), TForceRequestServer::lrListening) << server.ErrorText().toStdString();
  // Only the user may connect.
  struct stat st {};
  // Looks at the file itself, since its permission bits decide who may connect on Linux.
  ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // 077 covers the bits of the group and of all others; none of them may be set.
  EXPECT_EQ(st.st_mode & 077, 0u);

  QList<int> received;
  QObject::connect(&server, &TForceRequestServer::Requested, [&](int r) { received << r; });
  for (TForceRequest r : {frForce, frClear, frShow}) {
    QString err;
    EXPECT_TRUE(sendWhileServing(r, name, &err)) << err.toStdString();
  }
  // Comparing the whole list checks the order as well, and that no request was emitted twice.
  EXPECT_EQ(received, (QList<int>{frForce, frClear, frShow}));
}

TEST(ForceRequest, GarbageIsAnsweredWithZeroAndEmitsNothing) {
  const QString name = freshSocketName();
  TForceRequestServer server;
  ASSERT_EQ(server.Listen(name), TForceRequestServer::lrListening);
  int received = 0;
  QObject::connect(&server, &TForceRequestServer::Requested, [&](int) { ++received; });

  QByteArray answer;
  std::atomic<bool> done{false};
  // A bare socket is used because SendForceRequest can send nothing but the known requests. It
  // runs on its own thread, as its waits would otherwise block the server.
  std::thread peer([&] {
    QLocalSocket s;
    s.connectToServer(name);
    if (s.waitForConnected(bvtest::kWaitGuardMs)) {
      s.write("format c:\n");
      s.waitForBytesWritten(bvtest::kWaitGuardMs);
      // The answer may arrive in pieces, so this goes on until a whole line is there or a wait
      // fails.
      while (!s.canReadLine() && s.waitForReadyRead(bvtest::kWaitGuardMs)) {
      }
      answer = s.readAll();
    }
    done = true;
  });
  QDeadlineTimer deadline(bvtest::kWaitGuardMs);
  while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  peer.join();
  // Read only after the join, so answer needs no lock of its own.
  EXPECT_EQ(answer, QByteArray("0\n"));
  EXPECT_EQ(received, 0);

  // An endless line without a line end is cut off; the server stays usable.
  std::atomic<bool> cut{false};
  // The flag is used a second time and has to be cleared before the new thread starts, or the loop
  // would end at once.
  done = false;
  std::thread flood([&] {
    QLocalSocket s;
    s.connectToServer(name);
    if (s.waitForConnected(bvtest::kWaitGuardMs)) {
      // Longer than any request and without a line end, so a server that simply waited for the
      // rest of the line would keep the connection open.
      s.write(QByteArray(4096, 'x'));
      s.waitForBytesWritten(bvtest::kWaitGuardMs);
      // The server may have hung up already during the write. waitForDisconnected gives false on a
      // socket that is no longer connected, hence the look at the state first.
      cut = s.state() == QLocalSocket::UnconnectedState || s.waitForDisconnected(bvtest::kWaitGuardMs);
    }
    done = true;
  });
  deadline.setRemainingTime(bvtest::kWaitGuardMs);
  while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  flood.join();
  EXPECT_TRUE(cut);
  EXPECT_TRUE(sendWhileServing(frForce, name));
  // The counter goes on from the first half of the test: neither the unknown line nor the flood
  // has added to it, so the valid request makes it 1.
  EXPECT_EQ(received, 1);
}

TEST(ForceRequest, SecondInstanceFindsTheFirstAndHandsOver) {
  const QString name = freshSocketName();
  TForceRequestServer first;
  ASSERT_EQ(first.Listen(name), TForceRequestServer::lrListening);
  TForceRequestServer second;
  // lrRunning is a result of its own, apart from lrFailed, so the caller can tell that there is
  // someone to hand the request to.
  EXPECT_EQ(second.Listen(name), TForceRequestServer::lrRunning);
  EXPECT_FALSE(second.IsListening());
  int got = -1;
  QObject::connect(&first, &TForceRequestServer::Requested, [&](int r) { got = r; });
  EXPECT_TRUE(sendWhileServing(frForce, name));
  EXPECT_EQ(got, int(frForce));
  // The first one still owns its socket after the second gave up.
  EXPECT_TRUE(first.IsListening());
  // Had the second server removed the file while trying, the first would still listen, but no new
  // sender could find it.
  EXPECT_TRUE(QFileInfo::exists(name));
}

TEST(ForceRequest, SocketOfAKilledInstanceIsReplaced) {
  const QString name = freshSocketName();
  makeDeadSocket(name);
  ASSERT_TRUE(QFileInfo::exists(name));
  TForceRequestServer server;
  // A socket cannot be bound to a path that exists, so listening succeeds only if the dead file
  // was cleared away first.
  ASSERT_EQ(server.Listen(name), TForceRequestServer::lrListening) << server.ErrorText().toStdString();
  int got = -1;
  QObject::connect(&server, &TForceRequestServer::Requested, [&](int r) { got = r; });
  // Shows that the new socket really answers under the old name.
  EXPECT_TRUE(sendWhileServing(frShow, name));
  EXPECT_EQ(got, int(frShow));
}

TEST(ForceRequest, AFileThatIsNoSocketIsNeverDeleted) {
  const QString name = freshSocketName();
  bvtest::writeFile(name, "precious");
  TForceRequestServer server;
  // The path is taken, as with a dead socket, but here the outcome has to be an error and not a
  // replacement.
  EXPECT_EQ(server.Listen(name), TForceRequestServer::lrFailed);
  EXPECT_FALSE(server.ErrorText().isEmpty());
  EXPECT_EQ(bvtest::readFile(name), QByteArray("precious"));
}

TEST(ForceRequest, SendingWithoutARunningInstanceFails) {
  const QString name = freshSocketName();
  QString err;
  // First there is no file at all, then one that nobody listens on; in both cases the caller has
  // to get false and not wait for an instance that will never answer.
  EXPECT_FALSE(SendForceRequest(frForce, 1000, name, &err));
  EXPECT_FALSE(err.isEmpty());
  makeDeadSocket(name);
  EXPECT_FALSE(SendForceRequest(frForce, 1000, name, &err));
}

TEST(ForceRequest, ClosingTheServerRemovesTheSocket) {
  const QString name = freshSocketName();
  {
    TForceRequestServer server;
    ASSERT_EQ(server.Listen(name), TForceRequestServer::lrListening);
    EXPECT_TRUE(QFileInfo::exists(name));
  }
  // The server was destroyed at the end of the block without an explicit close, so its destruction
  // alone has to take the file away.
  EXPECT_FALSE(QFileInfo::exists(name));
}
