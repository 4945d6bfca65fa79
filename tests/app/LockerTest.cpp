#include <gtest/gtest.h>

#include <thread>

#include "Watchdog.h"
#include "app/Locker.h"
#include "app/OS.h"

namespace {

TEST(Locker, IsRecursiveForItsHolder) {
  BLocker locker("test");
  EXPECT_FALSE(locker.IsLocked());
  ASSERT_TRUE(locker.Lock());
  ASSERT_TRUE(locker.Lock());
  EXPECT_EQ(locker.CountLocks(), 2);
  locker.Unlock();
  EXPECT_TRUE(locker.IsLocked());
  locker.Unlock();
  EXPECT_FALSE(locker.IsLocked());
  EXPECT_EQ(locker.CountLocks(), 0);
}

TEST(Locker, OtherThreadsWaitOrTimeOut) {
  Watchdog guard;
  BLocker locker;
  ASSERT_TRUE(locker.Lock());
  status_t whileHeld = B_OK;
  bool seenAsHolder = true;
  bigtime_t waited = 0;
  std::thread other([&] {
    seenAsHolder = locker.IsLocked();
    bigtime_t start = system_time();
    whileHeld = locker.LockWithTimeout(20000);
    waited = system_time() - start;
  });
  other.join();
  EXPECT_FALSE(seenAsHolder);
  EXPECT_EQ(whileHeld, B_TIMED_OUT);
  EXPECT_GE(waited, 20000);
  // An unlock by a thread that does not hold the lock changes nothing.
  std::thread intruder([&] { locker.Unlock(); });
  intruder.join();
  EXPECT_TRUE(locker.IsLocked());

  Signal signal;
  bool waiting = false;
  status_t afterRelease = B_ERROR;
  std::thread later([&] {
    signal.Update([&] { waiting = true; });
    afterRelease = locker.LockWithTimeout(-1);
    locker.Unlock();
  });
  ASSERT_TRUE(signal.Wait([&] { return waiting; }));
  locker.Unlock();
  later.join();
  EXPECT_EQ(afterRelease, B_OK);
  EXPECT_EQ(locker.LockWithTimeout(0), B_OK);
  locker.Unlock();
}

TEST(Locker, AutolockHoldsForItsScope) {
  BLocker locker;
  {
    BAutolock hold(locker);
    EXPECT_TRUE(hold.IsLocked());
    EXPECT_TRUE(locker.IsLocked());
  }
  EXPECT_FALSE(locker.IsLocked());
}

}  // namespace
