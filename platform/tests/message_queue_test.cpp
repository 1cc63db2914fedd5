/*
 * Drives a message queue modelled on the Windows one: posted messages wait in order, peeks take
 * them by window and message range, and dispatching calls the window's procedure. Two windows are
 * registered with the same procedure, Record, each with its own list as owner, so a test can see
 * who received what. Paints, timers and the quit message follow rules of their own, which the
 * later tests check. The queue is shared by the whole process and is reset around each test.
 */
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Seen {
  std::uint32_t message;
  std::uintptr_t wparam;
};

std::intptr_t Record(void* owner, std::uint32_t message, std::uintptr_t wparam, std::uintptr_t) {
  static_cast<std::vector<Seen>*>(owner)->push_back({message, wparam});
  // The result depends on the message and is not 0 for those used here, so it can be told from the
  // 0 that stands for no procedure.
  return static_cast<std::intptr_t>(message) + 1;
}

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMessageQueue();
    // Without a pump, no outside window events can mix with those the tests post.
    SetPlatformEventPump(nullptr);
    RegisterMessageWindow(kA, Record, &seenA);
    RegisterMessageWindow(kB, Record, &seenB);
  }
  // The registrations point at the two lists, which end with the fixture, so the queue is reset
  // while they still exist.
  void TearDown() override { ResetMessageQueue(); }

  static constexpr WindowHandle kA = 0x101;
  static constexpr WindowHandle kB = 0x202;
  std::vector<Seen> seenA;
  std::vector<Seen> seenB;
};

TEST_F(MessageQueueTest, PeekTakesTheOldestMessageInTheRangeAndKeepsOrCutsIt) {
  PostMessageTo(kA, WM_KEYDOWN, 1, 0);
  PostMessageTo(kB, WM_MOUSEMOVE, 2, 0);
  PostMessageTo(kA, WM_LBUTTONDOWN, 3, 0);
  QueuedMessage m{};
  // The range skips the older key message, so the pointer message to B is the first match.
  ASSERT_TRUE(PeekQueuedMessage(&m, 0, WM_MOUSEMOVE, WM_MBUTTONUP, PEEK_KEEP));
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  EXPECT_EQ(m.window, kB);
  // Keeping it leaves it first in line.
  ASSERT_TRUE(PeekQueuedMessage(&m, 0, WM_MOUSEMOVE, WM_MBUTTONUP, PEEK_REMOVE));
  EXPECT_EQ(m.wparam, 2u);
  // By window: B has nothing left, A's pointer message is found.
  EXPECT_FALSE(PeekQueuedMessage(&m, kB, 0, 0, PEEK_KEEP));
  ASSERT_TRUE(PeekQueuedMessage(&m, kA, WM_MOUSEMOVE, WM_MBUTTONUP, PEEK_REMOVE));
  EXPECT_EQ(m.message, WM_LBUTTONDOWN);
  // A window of 0 and a range of 0 to 0 set no filter. The key message was posted first but comes
  // out last, because the earlier ranges passed over it.
  ASSERT_TRUE(PeekQueuedMessage(&m, 0, 0, 0, PEEK_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_FALSE(PeekQueuedMessage(&m, 0, 0, 0, PEEK_KEEP));
}

// A modal loop hands over the paints alone; the rest waits, in its order,
// for the program's loop.
TEST_F(MessageQueueTest, QueuedPaintsAreHandedOverAndTheRestWaits) {
  PostMessageTo(kA, WM_KEYDOWN, 1, 0);
  PostMessageTo(kA, WM_PAINT, 2, 0);
  PostMessageTo(kB, WM_PAINT, 3, 0);
  PostMessageTo(kB, WM_SIZE, 4, 0);
  // Both paints lie between other messages, so they have to be taken from the middle of the queue
  // without disturbing the order of the rest.
  DispatchQueuedPaints();
  ASSERT_EQ(seenA.size(), 1u);
  EXPECT_EQ(seenA[0].message, WM_PAINT);
  ASSERT_EQ(seenB.size(), 1u);
  EXPECT_EQ(seenB[0].message, WM_PAINT);
  QueuedMessage m{};
  ASSERT_TRUE(PeekQueuedMessage(&m, 0, 0, 0, PEEK_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  ASSERT_TRUE(PeekQueuedMessage(&m, 0, 0, 0, PEEK_REMOVE));
  EXPECT_EQ(m.message, WM_SIZE);
  EXPECT_FALSE(PeekQueuedMessage(&m, 0, 0, 0, PEEK_KEEP));
}

TEST_F(MessageQueueTest, DispatchAndSendReachTheWindowsProcedure) {
  PostMessageTo(kA, WM_SIZE, 7, 0);
  QueuedMessage m{};
  ASSERT_TRUE(PeekQueuedMessage(&m, 0, 0, 0, PEEK_REMOVE));
  EXPECT_EQ(DispatchQueuedMessage(m), static_cast<std::intptr_t>(WM_SIZE) + 1);
  EXPECT_EQ(SendMessageTo(kB, WM_CLOSE, 9, 0), static_cast<std::intptr_t>(WM_CLOSE) + 1);
  ASSERT_EQ(seenA.size(), 1u);
  EXPECT_EQ(seenA[0].wparam, 7u);
  ASSERT_EQ(seenB.size(), 1u);
  EXPECT_EQ(seenB[0].message, WM_CLOSE);
  // Nobody answers for a window without a procedure.
  EXPECT_FALSE(PostMessageTo(0x999, WM_SIZE, 0, 0));
  // A send to an unknown window returns 0, while a post reports failure.
  EXPECT_EQ(SendMessageTo(0x999, WM_SIZE, 0, 0), 0);
}

TEST_F(MessageQueueTest, QuitEndsTheMessageLoopWithItsExitCodeAfterEarlierMessages) {
  PostMessageTo(kA, WM_PAINT, 0, 0);
  // The quit is posted between two messages. The paint before it must still be delivered, and the
  // key message after it does not hold up the end of the loop.
  PostQuitMessage(3);
  PostMessageTo(kA, WM_KEYUP, 0, 0);
  QueuedMessage m{};
  // A window filter still sees the quit message.
  ASSERT_TRUE(PeekQueuedMessage(&m, kB, WM_QUIT, WM_QUIT, PEEK_KEEP));
  ASSERT_TRUE(GetQueuedMessage(&m));
  EXPECT_EQ(m.message, WM_PAINT);
  // False ends the usual loop, but the message is still filled in, because the exit code travels
  // in its wparam.
  EXPECT_FALSE(GetQueuedMessage(&m));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wparam, 3u);
  EXPECT_EQ(DispatchQueuedMessage(m), 0);
}

TEST_F(MessageQueueTest, OnePaintIsQueuedPerWindow) {
  PostMessageTo(kA, WM_PAINT, 0, 0);
  PostMessageTo(kA, WM_PAINT, 0, 0);
  PostMessageTo(kB, WM_PAINT, 0, 0);
  int paints = 0;
  QueuedMessage m{};
  while (PeekQueuedMessage(&m, 0, WM_PAINT, WM_PAINT, PEEK_REMOVE)) ++paints;
  // Three posts leave two paints: the second one for A joins the one already waiting, while B
  // keeps its own.
  EXPECT_EQ(paints, 2);
}

TEST_F(MessageQueueTest, ATimerComesAsOneTimerMessageWhenDue) {
  ASSERT_EQ(SetWindowTimer(kA, 0x1001, 20), 0x1001u);
  QueuedMessage m{};
  // The first period has not passed yet, so setting a timer queues nothing at once.
  EXPECT_FALSE(PeekQueuedMessage(&m, 0, 0, 0, PEEK_KEEP));
  WaitQueuedMessage(1000);
  ASSERT_TRUE(PeekQueuedMessage(&m, 0, 0, 0, PEEK_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.window, kA);
  EXPECT_EQ(m.wparam, 0x1001u);
  // Taken, it is not due again until its next period.
  EXPECT_FALSE(PeekQueuedMessage(&m, 0, 0, 0, PEEK_KEEP));
  EXPECT_TRUE(KillWindowTimer(kA, 0x1001));
  // The second attempt finds no such timer and says so. Likewise, setting a timer for an unknown
  // window gives 0 and not its number.
  EXPECT_FALSE(KillWindowTimer(kA, 0x1001));
  EXPECT_EQ(SetWindowTimer(0x999, 1, 20), 0u);
}

TEST_F(MessageQueueTest, AWindowThatGoesTakesItsMessagesAndTimers) {
  PostMessageTo(kA, WM_SIZE, 0, 0);
  SetWindowTimer(kA, 1, 1);
  PostMessageTo(kB, WM_SIZE, 0, 0);
  UnregisterMessageWindow(kA);
  EXPECT_FALSE(IsMessageWindow(kA));
  // The wait is longer than the timer's period of 1, so a timer that had outlived its window would
  // be due by now and show up in the peeks below.
  WaitQueuedMessage(5);
  QueuedMessage m{};
  ASSERT_TRUE(PeekQueuedMessage(&m, 0, 0, 0, PEEK_REMOVE));
  EXPECT_EQ(m.window, kB);
  EXPECT_FALSE(PeekQueuedMessage(&m, 0, 0, 0, PEEK_KEEP));
}

}  // namespace
