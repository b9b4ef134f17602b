/*
 * Runs real system programs through run_and_capture() and checks what comes back. An error means
 * that the program couldn't start or broke a limit; a program that ends by itself gives a result,
 * even when a signal ended it.
 */
#include "platform/dialog_process.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace qv {
namespace {

using namespace std::chrono_literals;

TEST(RunAndCapture, CapturesBothStreamsAndTheExitStatus) {
  auto run = run_and_capture("/bin/sh", {"-c", "printf 'a\\000b'; printf 'oops' >&2; exit 3"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->exited);
  EXPECT_EQ(run->exit_code, 3);
  // The explicit length 3 keeps the zero byte, at which a plain literal would stop.
  EXPECT_EQ(run->out, std::string("a\0b", 3));
  EXPECT_EQ(run->err, "oops");
}

TEST(RunAndCapture, ArgumentsAreNeverReadByAShell) {
  auto run = run_and_capture("/bin/echo", {"$(id)", "a;b", "`x`"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "$(id) a;b `x`\n");
}

TEST(RunAndCapture, LimitsEndTheChild) {
  auto start = std::chrono::steady_clock::now();
  auto slow = run_and_capture("/bin/sleep", {"30"}, {200ms});
  EXPECT_FALSE(slow);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // The loop never ends, so the output limit has to stop it, long before the 10 seconds.
  auto chatty = run_and_capture("/bin/sh", {"-c", "while :; do echo xxxxxxxxxxxxxxxx; done"}, {10s, 1000});
  ASSERT_FALSE(chatty);
  EXPECT_EQ(chatty.error(), "The helper program printed too much.");

  auto missing = run_and_capture("/no/such/program", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");

  auto killed = run_and_capture("/bin/sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed);
  EXPECT_FALSE(killed->exited);
}

}  // namespace
}  // namespace qv
