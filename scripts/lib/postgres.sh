# shellcheck shell=bash
# A throw-away PostgreSQL cluster for the tests: started in a scratch folder on a free
# loopback port, without durability (nothing in it outlives the run), and stopped on exit.
# Sourced from the repository root.

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)

# PostgreSQL refuses to run as root; root runs it as the `postgres` user the package creates.
as_pg_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# Starts the cluster and sets $pg_url to a fresh database in it.
start_postgres() {
  pg_dir=$(mktemp -d)
  [[ $(id -u) -eq 0 ]] && chown postgres "$pg_dir"
  pg_port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
  as_pg_owner "$pg_bin/initdb" -D "$pg_dir/data" -A trust -U postgres --no-sync >"$pg_dir/initdb.log" 2>&1
  as_pg_owner "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w start \
    -o "-p $pg_port -k $pg_dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" >/dev/null
  as_pg_owner "$pg_bin/createdb" -h 127.0.0.1 -p "$pg_port" -U postgres quorvel_test
  # shellcheck disable=SC2034 # read by the script that sourced this file
  pg_url="postgres://postgres@127.0.0.1:$pg_port/quorvel_test"
  trap stop_postgres EXIT
}

stop_postgres() {
  as_pg_owner "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pg_dir"
}
