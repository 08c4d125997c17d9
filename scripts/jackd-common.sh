# Shared by scripts/jackd-start and scripts/jackd-stop (sourced, not run).
#
# Each purpose (the end-to-end rows, the MIDI stream tests, the demo, ...) runs its JACK server
# under one fixed name, and runs of one purpose take turns on it. A turn is a flock on the file
# jackd_turn_file names; the jackd inherits the locked descriptor, so the turn lasts exactly as
# long as the server, however the server ends. The file's one line says who holds the turn:
#   JACKD_PID JACKD_START OWNER_PID OWNER_START PID_NAMESPACE
# The owner is the run the server serves (ctest, the demo's shell, a test program). A server whose
# owner has ended was left behind by a run that was killed: the next run of its purpose stops it.

# JACK keeps its registry of servers and every server's files here (its compiled-in tmpdir).
JACK_SHM=/dev/shm

jackd_turn_file() { echo "/tmp/trelm-jackd-$(id -u)-$1.lock"; }

# Every start, and every clearing of JACK's files, of any purpose takes turns on this one.
jackd_registry_turn_file() { echo "/tmp/trelm-jackd-$(id -u).lock"; }

# Field $2 of /proc/$1/stat (3: the state, 22: the start time in clock ticks since boot).
process_field() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  read -ra fields <<<"${stat##*) }"  # after the command name, which may hold spaces: field 3 on
  echo "${fields[$2 - 3]}"
}

# A pid and its start time name one process for good; a pid alone may have been reused.
process_start() { process_field "$1" 22; }

pid_namespace() { readlink /proc/self/ns/pid; }

# True while pid $1 is a live jackd running under the name $2.
is_jackd_named() {
  local args state
  state=$(process_field "$1" 3) && [ "$state" != Z ] || return 1
  args=$(tr '\0' '\n' 2>/dev/null <"/proc/$1/cmdline") || return 1
  [[ ${args%%$'\n'*} == *jackd && $'\n'$args$'\n' == *$'\n-n\n'"$2"$'\n'* ]]
}

# The pids of the JACK servers that run on this machine, of any name and any user.
running_jack_servers() {
  ps -eo pid=,stat=,comm= | awk '$2 !~ /^Z/ && ($3 == "jackd" || $3 == "jackdbus") { print $1 }'
}

# Reads the holder line of the turn of server $1 into held_pid, held_start, held_owner,
# held_owner_start, held_ns (empty when the file is empty or missing).
read_turn() {
  held_pid='' held_start='' held_owner='' held_owner_start='' held_ns=''
  read -r held_pid held_start held_owner held_owner_start held_ns 2>/dev/null <"$(jackd_turn_file "$1")" || true
}

# True when the holder line read by read_turn names the live server $1 (seen from this pid namespace).
turn_server_runs() {
  [ -n "$held_pid" ] && [ "$held_ns" = "$(pid_namespace)" ] && is_jackd_named "$held_pid" "$1" \
    && [ "$(process_start "$held_pid")" = "$held_start" ]
}

# True when the holder's owner is process $1.
turn_owned_by() { [ "$held_owner" = "$1" ] && [ "$(process_start "$1")" = "$held_owner_start" ]; }

# True when the holder's owner has ended.
turn_owner_gone() { [ "$(process_start "$held_owner")" != "$held_owner_start" ]; }

# Ends jackd $1: SIGTERM, SIGKILL after 12 s (a client that went away uncleanly can hold the
# server's shutdown for 5 s; killed, the server would leave its files behind).
stop_jackd() {
  kill -TERM "$1" 2>/dev/null || return 0
  local _ state
  for _ in $(seq 120); do
    state=$(process_field "$1" 3) && [ "$state" != Z ] || return 0
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
}
