#!/usr/bin/env bash
# Runs one test under ThreadSanitizer and fails it on any report that
# involves this project's code:  cmake/tsan-test.sh <program> [args...]
#
# Qt and the C library are not built with the sanitizer, so the only
# accesses of theirs that it sees are their calls into intercepted functions
# (memcpy, memset, malloc, free, pthread_*) and Qt's inline header code that
# is compiled into our programs. Qt synchronises its own worker threads
# (image conversion, smooth scaling and parallel fills run on its thread
# pool; queued calls and events cross threads through its event queues), and
# the C library its time-zone state, with locks the sanitizer cannot see, so
# such accesses on two threads look like races.
#
# An access is Qt's when, leaving out the sanitizer's own frames and Qt's
# inline header functions, its first frame lies in libQt6* and no frame of
# our code (this project's programs) stands above those frames on its stack:
# Qt made it on a thread where none of our code runs. One whose first frame
# lies in libc is the C library's (its time-zone state and the like). An access
# whose first frame lies in Qt but which our code called (a QString shared
# by two of our threads, appended to through Qt's out-of-line functions) is
# ours, and so is one made directly by our code, however many Qt frames lie
# under it: a race on our own data through Qt's code is still ours.
# GLib, which runs Qt's event dispatcher on every thread with an event loop
# and hands its memory blocks and wake-ups between threads under locks of
# its own, counts as Qt does in every rule below: an access whose first
# frame lies in libglib was made inside Qt, and with no frame of ours under
# it GLib made it alone.
#
# A report is set aside only when
# - every access in it is Qt's (or the C library's);
# - or one of its accesses is Qt's own on a thread of Qt's pool: that thread
#   runs only Qt's internal work (image conversion, scaling, painting), so
#   the memory it touched is Qt's, and the other accesses count as Qt's when
#   they too were made inside Qt (called from our code or not) or their
#   stack was lost;
# - or one of its accesses Qt made alone on any thread other than the main
#   one (no frame of ours on that stack at all, or no frame whatever: every
#   function of ours leaves one), and every other access was made inside Qt:
#   Qt touching its own state, as when a thread ends and wakes those that
#   wait for it, or an event is posted to the queue of another thread, both
#   under locks of Qt that the sanitizer cannot see;
# - or the memory is the private state of a lock or wait condition of Qt
#   (allocated by its constructor), reached only through Qt, and every
#   access was made inside Qt or lost its stack: a thread object destroyed
#   after a wait for its end that Qt told through such an unseen lock;
# - or one of its accesses was made first in the time-zone code of the C
#   library (tzset and its helpers: their own state, under a lock of the C
#   library) and every other access was made inside Qt or the C library, has
#   no frame at all or lost its stack;
# - or one of its accesses is a free (or delete) Qt made alone on the main
#   thread as main() ended (Qt's frame right over the C library's call of
#   main(): the destructors of Qt's own objects), and every other access
#   Qt made alone too, or lost its stack on a thread of Qt's pool: Qt
#   freeing its own state (its thread pool's) that only Qt reached. A
#   destructor of ours at exit leaves a frame and keeps the report, and so
#   does a lost stack on any other thread (one of ours may have read a
#   global of Qt). The same stack is left by main() calling straight into
#   Qt, and a slot of ours, inlined into the call Qt makes, leaves only
#   that call between: so any other access that a function of ours made,
#   through Qt or not, keeps the report;
# - or it has two accesses: an atomic decrement of the reference count of
#   Qt's implicitly shared data (a QString of a bus image, released on the
#   bus thread) and the free of that data made inside Qt (the copy the GUI
#   thread held, released last). The free follows the decrement that took
#   the count to zero, in Qt's own code, which orders it after every
#   earlier one; the sanitizer sees the earlier one but not the last.
# An access with only Qt frames on a thread that our code started counts
# as ours when a function of ours was running on it: the sanitizer records
# our functions only by the place they were called from, so the run() of a
# thread class of ours that calls straight into Qt shows as Qt frames above
# the thread start of Qt, one more than Qt alone leaves (Qt, not
# instrumented, records no frame of its own calls), and the rules above
# would set it aside. Our code started the thread when its "created by"
# stack holds a frame of our programs, or any frame under the place that
# called the start: each such frame is where a function of ours was called
# from. A slot of ours that started the thread, inlined by the optimiser
# into the call that Qt makes, leaves only the place in Qt of that call;
# main() starting a thread class of ours itself (the program's recorder)
# leaves only the place in the C library that called main(), which is so
# no less the mark of a function of ours than any other.
# An access our code made directly keeps a report whatever raced with it.
# Everything else, including a report with a stack the sanitizer could not
# restore against any other thread, fails the test.
#
# A thread of Qt's pool is known by the name Qt gives it, "Thread (pooled)",
# as the report shows it. Where the report left the name of an ended thread
# out, a thread that Qt's QThread::start started (every such thread names
# itself) is the pool's when the program wrote down that name for it and no
# other: cmake/tsan_process_start.cpp writes "<pid> <tid> <name>" lines to
# the file DDU_TSAN_THREAD_NAMES names, and ids are reused. Only a process
# that opened its account ("<pid> 0 -open-") and closed it at its end, having
# written down every name ("<pid> 0 -closed-"), tells anything that way.
#
# With DDU_TSAN_SET_ASIDE_DIR naming a folder, the report logs of a run
# that had any report set aside are copied there, for a review of the rules.
# Reports go to files (log_path), which also collects those of child
# programs the test starts; the test's own exit status is kept, except that
# a program the sanitizer ended itself (its "Dying" and failed checks, which
# exit with the status 0 given below) fails the test. The
# sanitizer reports each address once by default; that is turned off, since
# freed memory is reused: a report of Qt's set aside here would otherwise
# hide a later race of ours on memory at the same address.
set -u
program="$1"
logdir=$(mktemp -d "${TMPDIR:-/tmp}/tsan-test.XXXXXX") || exit 1
trap 'rm -rf "$logdir"' EXIT
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}log_path=$logdir/report:exitcode=0:suppress_equal_addresses=0"
export DDU_TSAN_THREAD_NAMES="$logdir/thread-names"
names_file=""

"$@"
status=$?

kept=0
qt_only=0
died=0
for log in "$logdir"/report.*; do
  [ -e "$log" ] || continue
  # Read only as a regular file of its own (the program made it).
  if [ -f "$DDU_TSAN_THREAD_NAMES" ] && [ ! -L "$DDU_TSAN_THREAD_NAMES" ]; then
    names_file=$DDU_TSAN_THREAD_NAMES
  fi
  # The sanitizer ends a program it cannot follow any more (a thread started
  # after it took the program for a forked child, a failed check of its own)
  # with the exit status set above, 0: such an end fails the test.
  if fatal=$(grep -E 'ThreadSanitizer.*(Dying|CHECK failed)|(FATAL|ERROR): ThreadSanitizer' "$log"); then
    printf '%s\n' "$fatal" >&2
    died=$((died + 1))
  fi
  # Prints each kept report whole, then a last line "<kept> <qt_only>".
  result=$(awk -v names="$names_file" '
    BEGIN {
      # "<pid> <tid> <name>" lines: the threads of the pool of Qt, by process
      # and id; an id named otherwise once tells nothing, nor does a process
      # whose every account was not closed.
      while (names != "" && (getline line < names) > 0) {
        if (line !~ /^[0-9]+ [0-9]+ /) continue
        key = line; sub(/^[0-9]+ [0-9]+ /, "", key)
        name = key; key = substr(line, 1, length(line) - length(name) - 1)
        pid = substr(key, 1, index(key, " ") - 1)
        if (key == pid " 0" && name == "-open-") { opened[pid]++; continue }
        if (key == pid " 0" && name == "-closed-") { closed[pid]++; continue }
        if (name == "Thread (pooled)") { if (!(key in other_named)) pool_ids[key] = 1 }
        else { other_named[key] = 1; delete pool_ids[key] }
      }
      if (names != "") close(names)
    }
    function module(line,   m) {
      if (!match(line, /\([^()]*\+0x[0-9a-f]+\)$/)) return ""
      m = substr(line, RSTART + 1, RLENGTH - 2)
      sub(/\+0x[0-9a-f]+$/, "", m)
      sub(/.*\//, "", m)
      return m
    }
    # Where a frame lies, as "(module+0xoffset)": the frames an inlined
    # function adds share the place of the frame it was inlined into.
    function place(line) {
      return match(line, /\([^()]*\+0x[0-9a-f]+\)$/) ? substr(line, RSTART) : line
    }
    function close_section() {
      # The stack right under the WARNING line (a lock report) has no
      # header; a section with a header but no frame still counts, as ours,
      # except on a thread other than the main one: every function of ours
      # leaves a frame, so an access with none there was made by Qt or the C
      # library alone (a thread of theirs, or ours once its code returned).
      if (in_access && headed && lines == 0 && section_thread ~ /^T[0-9]+$/) {
        sections++; qt_first_sections++; qt_sections++; alone_side = 1
        qt_threads = qt_threads " " section_thread " "
      } else if (in_access && (headed || lines > 0)) {
        sections++
        if (section_free_in_qt) free_sections++
        if (section_atomic && section_deref) release_sections++
        if (lines == 0) frameless_sections++
        if (first_module ~ /^(libQt6|libc\.so|libglib-2\.0)/) {
          qt_first_sections++
          if (first_module ~ /^(libQt6|libglib-2\.0)/ && !ours_above && called_back && section_thread ~ /^T[0-9]+$/) {
            # Qt frames only, but code of ours was running: whose access it
            # is depends on who started the thread, told further down.
            deferred[++deferred_count] = section_thread
          } else if (!ours_above || first_module ~ /^libc\.so/) {
            if (first_module ~ /^libQt6/ && !ours_above && section_thread == "main" && section_at_exit && section_frees) exit_side = 1
            qt_sections++
            if (section_thread != "") qt_threads = qt_threads " " section_thread " "
            if (first_module ~ /^(libQt6|libglib-2\.0)/ && !ours_above && section_thread ~ /^T[0-9]+$/) alone_side = 1
          }
        } else if (!seen_first && lost) {
          lost_sections++
          lost_threads[lost_sections] = section_thread
        }
      }
      in_access = 0; first_module = ""; seen_first = 0; headed = 0; lines = 0
      section_thread = ""; lost = 0; ours_above = 0; called_back = 0; section_at_exit = 0
      frames_under_first = 0; section_frees = 0
      section_free = 0; section_free_in_qt = 0; section_atomic = 0; section_deref = 0
    }
    function finish(   t, i) {
      close_section()
      # An access with Qt frames only, made while a function of ours was
      # running on that thread, is ours when our code started the thread:
      # the run() of a thread class of ours calling straight into Qt (the
      # sanitizer records our function only by the place in Qt that called
      # it, so no frame of ours shows). On a thread that Qt started, it
      # stays with Qt.
      for (i = 1; i <= deferred_count; i++) {
        t = deferred[i]
        if (!(t in started_by_us)) {
          qt_sections++; alone_side = 1
          qt_threads = qt_threads " " t " "
        }
      }
      # An access whose stack was lost (older than the history kept) is
      # set aside only against one that Qt made on a thread of its own pool,
      # where none of our code runs: the lost one then touched memory of the
      # internal work of Qt.
      pool_side = 0
      for (t in pooled) if (index(qt_threads, " " t " ")) pool_side = 1
      # Lost stacks on threads of the pool, which only Qt reaches.
      pool_lost = 0
      for (i = 1; i <= lost_sections; i++) if (lost_threads[i] in pooled) pool_lost++
      # An access that Qt made alone on a thread other than the main one
      # (which always runs our main()) is Qt touching its own state while
      # none of our code runs there: the end of a thread waking those that
      # wait for it, an event posted to the queue of another thread. Qt
      # guards both with locks the sanitizer cannot see. Set aside against
      # accesses made inside Qt only: one that our code made directly is
      # ours whatever raced with it.
      # A race on the private state of a lock or wait condition of Qt, every
      # access made inside Qt or lost, is Qt synchronising through a lock
      # the sanitizer cannot see (a finished thread waking those that wait
      # for it while the waiter destroys the thread).
      # The time-zone state of the C library (tzset and its helpers, which
      # hold a lock of the C library around it) is reached only through the
      # C library: against its time-zone code, an access with no frame at
      # all or a lost stack was made there too.
      # A report cut short (the program was killed as it wrote it) may have
      # lost the access of ours: it is kept.
      if (summary_seen && sections > 0 && (qt_sections == sections \
          || (alone_side && qt_first_sections + (pool_side ? lost_sections : 0) == sections) \
          || (tz_side && qt_first_sections + lost_sections + frameless_sections == sections) \
          || (sync_block && qt_first_sections + lost_sections == sections) \
          || (exit_side && qt_sections + pool_lost == sections) \
          || (sections == 2 && free_sections == 1 && release_sections == 1))) qt_only++
      else { kept++; printf "%s", text }
      in_report = 0; text = ""; summary_seen = 0
    }
    /^WARNING: ThreadSanitizer:/ {
      if (in_report) finish()
      in_report = 1; text = $0 "\n"; sections = 0
      report_pid = ""; if (match($0, /\(pid=[0-9]+\)/)) report_pid = substr($0, RSTART + 5, RLENGTH - 6)
      split("", lost_threads); qt_sections = 0; qt_first_sections = 0; lost_sections = 0
      frameless_sections = 0; tz_side = 0; free_sections = 0; release_sections = 0
      section_free = 0; section_free_in_qt = 0; section_atomic = 0; section_deref = 0
      in_access = 1; first_module = ""; seen_first = 0; headed = 0; lines = 0
      section_thread = ""; lost = 0; ours_above = 0; called_back = 0; qt_threads = ""; alone_side = 0
      split("", pooled); split("", started_by_us); deferred_count = 0; creation_thread = ""
      named_pool = ""; creation_first_seen = 0; creation_first_place = ""
      in_location = 0; location_seen = 0; sync_block = 0; exit_side = 0; section_at_exit = 0
      frames_under_first = 0; section_frees = 0
      next
    }
    in_report {
      text = text $0 "\n"
      if ($0 ~ /^  [^ ]/) {
        close_section()
        # Where memory or a mutex came from, who started a thread and the
        # sleep the sanitizer took for a hand-over are context, not
        # accesses; of the mutex lines only "... acquired ..." names a lock
        # taken.
        in_access = !($0 ~ /^  (Location|Thread|As if synchronized)/ || ($0 ~ /^  Mutex / && $0 !~ / acquired /))
        headed = 1
        section_atomic = ($0 ~ /^  (Previous )?atomic write /)
        if (match($0, / by thread T[0-9]+/)) section_thread = substr($0, RSTART + 11, RLENGTH - 11)
        else if ($0 ~ / by main thread/) section_thread = "main"
        in_location = ($0 ~ /^  Location is heap block/); location_seen = 0
        named_pool = ""
        if (match($0, /^  Thread T[0-9]+ .Thread \(pooled\)./)) {
          t = substr($0, 10); sub(/ .*/, "", t); pooled[t] = 1
        } else if (match($0, /^  Thread T[0-9]+ \(tid=[0-9]+[,)]/)) {
          # No name in the report: the names written down tell, for a
          # thread that QThread::start started (its first frame below).
          t = substr($0, 10); sub(/ .*/, "", t)
          id = $0; sub(/.*\(tid=/, "", id); sub(/[^0-9].*/, "", id)
          if ((report_pid " " id) in pool_ids && opened[report_pid] > 0 && opened[report_pid] == closed[report_pid]) named_pool = t
        }
        # "Thread T<n> ... created by ... at:": the stack that started it.
        creation_thread = ""; creation_first_seen = 0
        if ($0 ~ /^  Thread T[0-9]+ .* created by /) {
          creation_thread = substr($0, 10); sub(/ .*/, "", creation_thread)
        }
      } else if ($0 ~ /\[failed to restore the stack\]/) {
        lost = 1; lines++
      } else if ($0 !~ /^SUMMARY:/ && $0 != "") {
        lines++
      }
      if (in_location && !location_seen && $0 ~ /^    #[0-9]+ / && module($0) !~ /^libtsan/) {
        # The block was allocated by the constructor of a lock or wait
        # condition of Qt: its private state, reached only through Qt.
        location_seen = 1
        if ($0 ~ /^    #[0-9]+ Q(WaitCondition|Semaphore|Mutex|RecursiveMutex|ReadWriteLock)::Q[A-Za-z]*\(/) sync_block = 1
      }
      if (creation_thread != "" && $0 ~ /^    #[0-9]+ /) {
        # A frame of one of our programs among those that started the thread.
        m = module($0)
        if (!creation_first_seen && m !~ /^libtsan/) {
          creation_first_seen = 1
          creation_first_place = place($0)
          if (named_pool == creation_thread && m ~ /^libQt6Core/ && $0 ~ /^    #[0-9]+ QThread::start\(/) pooled[creation_thread] = 1
          named_pool = ""
        } else if (creation_first_seen && place($0) != creation_first_place) {
          # Under the place that called the start of the thread, each frame
          # is where a function of ours (compiled with the sanitizer) was
          # called from, in the code of Qt when Qt called it: a slot of ours
          # that started the thread, inlined into the call Qt makes, leaves
          # only that. The call of main() counts too: main() starts the
          # recorder, a thread class of ours, straight through Qt, and an
          # access on a thread of Qt with no function of ours running there
          # is set aside by the rules above, whoever started the thread.
          started_by_us[creation_thread] = 1
        }
        if (m != "" && m !~ /^(lib|ld-linux)/ && $0 !~ /\/include\/([^ ]*\/)?qt6\//) started_by_us[creation_thread] = 1
      }
      if (in_access && $0 ~ /^    #[0-9]+ /) {
        m = module($0)
        inline_qt = ($0 ~ /\/include\/([^ ]*\/)?qt6\//)
        # The reference count of shared data of Qt, decremented.
        if (inline_qt && $0 ~ /^    #[0-9]+ (bool )?(QArrayData|QtPrivate::RefCount|QAtomicOps<int>|QBasicAtomicInteger<int>)::deref/) section_deref = 1
        # Memory given back, by free or by delete.
        if ($0 ~ /^    #0 (free |operator delete(\[\])?\()/ && m ~ /^libtsan/) section_frees = 1
        # The free of the sanitizer, and whose code called it first.
        if ($0 ~ /^    #0 free / && m ~ /^libtsan/) section_free = 1
        else if (section_free && !seen_first && m !~ /^libtsan/) section_free_in_qt = (m ~ /^libQt6/ || inline_qt)
        if (!seen_first) {
          if (m !~ /^libtsan/ && !inline_qt) {
            first_module = m; seen_first = 1
            # The time-zone code of the C library, on its own state.
            if (m ~ /^libc\.so/ && $0 ~ /^    #[0-9]+ tz[a-z_]* /) tz_side = 1
          }
        } else {
          # Calls made by Qt leave no frame: one under the first is the place
          # an instrumented function (of ours) was called from.
          called_back = 1
          # The call of main() by the C library right under the first frame:
          # the handlers of exit() once main() returned (or main() calling Qt).
          if (frames_under_first++ == 0 && $0 ~ /^    #[0-9]+ __libc_start_call_main /) section_at_exit = 1
          if (first_module ~ /^(libQt6|libglib-2\.0)/ && m != "" && m !~ /^(lib|ld-linux)/ && !inline_qt) {
            # A frame of one of our programs calls into the Qt (or GLib)
            # frames above.
            ours_above = 1
          }
        }
      }
      if ($0 ~ /^SUMMARY: ThreadSanitizer:/) { summary_seen = 1; finish() }
    }
    END { if (in_report) finish(); print kept + 0, qt_only + 0 }
  ' "$log")
  awk_status=$?
  counts=$(tail -n 1 <<<"$result")
  if [ "$awk_status" -ne 0 ] || ! [[ "$counts" =~ ^[0-9]+\ [0-9]+$ ]]; then
    # A log this script could not read is not a clean run.
    echo "ThreadSanitizer: $log could not be read (awk status $awk_status)" >&2
    result="1 0"; counts="1 0"
  fi
  body=$(sed '$d' <<<"$result")
  kept=$((kept + ${counts% *}))
  qt_only=$((qt_only + ${counts#* }))
  [ -n "$body" ] && printf '%s\n' "$body" >&2
done

if [ "$qt_only" -gt 0 ]; then
  echo "ThreadSanitizer: $qt_only report(s) set aside: made by Qt or the C library on their own (see cmake/tsan-test.sh)" >&2
  # For a review of what the rules above set aside: every report log of
  # the run, kept under the folder DDU_TSAN_SET_ASIDE_DIR names.
  if [ -n "${DDU_TSAN_SET_ASIDE_DIR:-}" ] && [ -d "$DDU_TSAN_SET_ASIDE_DIR" ]; then
    kept_logs=$(mktemp -d "$DDU_TSAN_SET_ASIDE_DIR/$(basename "$program").XXXXXX") \
      && cp -- "$logdir"/report.* "$kept_logs"/ && printf '%s\n' "$*" > "$kept_logs/command"
  fi
fi
if [ "$died" -gt 0 ]; then
  echo "ThreadSanitizer: $died program(s) ended by the sanitizer itself" >&2
  [ "$status" -ne 0 ] || status=67
fi
if [ "$kept" -gt 0 ]; then
  echo "ThreadSanitizer: $kept report(s) involving this project's code" >&2
  [ "$status" -ne 0 ] || status=66
fi
exit "$status"
