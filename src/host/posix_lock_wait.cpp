#include "host/posix_lock_wait.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

// glibc names the thread of a thread's own timer only by its inner field.
#if defined(SIGEV_THREAD_ID) && !defined(sigev_notify_thread_id)
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace vestra {

namespace {

// A blocking flock waits until the lock is let go, and a signal ends it: a one-shot
// timer of the calling thread's own raises SIGALRM when the time is up, at a handler
// installed for the wait without SA_RESTART. The process's own alarm() and interval
// timer are left alone, and so is every other signal's handling: the program's own
// handlers, installed with SA_RESTART, let the flock go on, and a SIGALRM that did not
// come from the timer goes where it went before the wait.

/// Set by the handler when the timer rang; the wait is one at a time (g_wait_turn).
volatile sig_atomic_t g_rang = 0;
/// What SIGALRM did before the wait, for a SIGALRM the timer did not raise.
struct sigaction g_before {};
/// Tells the timer's own signal from another timer's.
int g_timer_mark = 0;
std::mutex g_wait_turn;

void OnAlarm(int signal_number, siginfo_t* info, void* context) {
  if (info != nullptr && info->si_code == SI_TIMER && info->si_value.sival_ptr == &g_timer_mark) {
    g_rang = 1;
    return;
  }
  if ((g_before.sa_flags & SA_SIGINFO) != 0) {
    if (g_before.sa_sigaction != nullptr) g_before.sa_sigaction(signal_number, info, context);
  } else if (g_before.sa_handler == SIG_DFL) {
    // The default ends the process. The signal is held while this runs, so the one
    // raised here is taken, with the default action, as soon as this returns.
    sigaction(signal_number, &g_before, nullptr);
    raise(signal_number);
  } else if (g_before.sa_handler != SIG_IGN) {
    g_before.sa_handler(signal_number);
  }
}

timespec TimespecOf(std::chrono::nanoseconds span) {
  timespec time{};
  time.tv_sec = static_cast<time_t>(span.count() / 1000000000);
  time.tv_nsec = static_cast<long>(span.count() % 1000000000);
  return time;
}

}  // namespace

int FlockWithin(int fd, std::chrono::milliseconds most) {
  if (most <= std::chrono::milliseconds(0)) return flock(fd, LOCK_EX | LOCK_NB);
  std::lock_guard<std::mutex> turn(g_wait_turn);
  g_rang = 0;
  struct sigaction mine {};
  mine.sa_sigaction = OnAlarm;
  mine.sa_flags = SA_SIGINFO;
  sigemptyset(&mine.sa_mask);
  if (sigaction(SIGALRM, nullptr, &g_before) != 0 || sigaction(SIGALRM, &mine, nullptr) != 0) {
    return -1;
  }
  // A thread that holds SIGALRM back would never see the timer.
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigset_t mask_before;
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, &mask_before);

  sigevent event{};
  event.sigev_signo = SIGALRM;
  event.sigev_value.sival_ptr = &g_timer_mark;
#ifdef SIGEV_THREAD_ID
  // To this thread, which is the one in flock, not to whichever thread the kernel picks.
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_notify_thread_id = gettid();
#else
  event.sigev_notify = SIGEV_SIGNAL;
#endif
  timer_t timer{};
  const bool made = timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
  int result = -1;
  if (made) {
    // Past its time the timer rings again now and then: a ring that came just before
    // flock was entered would otherwise leave it waiting for good.
    itimerspec when{};
    when.it_value = TimespecOf(most);
    when.it_interval = TimespecOf(std::chrono::milliseconds(50));
    if (timer_settime(timer, 0, &when, nullptr) == 0) {
      for (;;) {
        if (g_rang != 0) {
          errno = EWOULDBLOCK;
          result = -1;
          break;
        }
        result = flock(fd, LOCK_EX);
        if (result == 0 || errno != EINTR) break;
      }
    }
  }
  const int error = errno;
  if (made) timer_delete(timer);
  sigaction(SIGALRM, &g_before, nullptr);
  pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  errno = error;
  return result;
}

}  // namespace vestra
