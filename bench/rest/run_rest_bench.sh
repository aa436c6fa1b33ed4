#!/usr/bin/env bash
# Load benchmark of the REST endpoint, side by side with nginx in the same run:
#   wrk against GET /config of RestBenchServer, and against a static file of the same size
#   served by nginx, with 1, 8 and 64 connections, over HTTP and HTTPS (TLS 1.2 for both).
#
#   bench/rest/run_rest_bench.sh [build-dir]       (default build/default; DURATION=10s to change)
#
# Everything listens on 127.0.0.1 only; certificates are made for the run and removed after it.
set -euo pipefail

build=$(realpath "${1:-build/default}")
server=$build/bench/rest/RestBenchServer
duration=${DURATION:-5s}
[ -x "$server" ] || { echo "build first: $server is missing" >&2; exit 1; }
command -v wrk >/dev/null && [ -x /usr/sbin/nginx ] || { echo "needs wrk and nginx (scripts/setup)" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
server_pid=""
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && { kill "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null || true; }
  # Closing the pipe ends the server (nothing else holds its writing end).
  [ -n "$server_pid" ] && { exec 3>&-; wait "$server_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
chmod 644 "$work/key.pem"

# ---- the endpoint: it runs until its stdin closes
p_http=$(free_port); p_https=$(free_port); n_http=$(free_port); n_https=$(free_port)
mkfifo "$work/in"
PLINTHAR_ROOT=$work/root "$server" "$p_http" "$p_https" "$work/cert.pem" "$work/key.pem" <"$work/in" >"$work/server.out" 2>&1 &
server_pid=$!
exec 3>"$work/in"
for _ in $(seq 100); do grep -q ready "$work/server.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/server.out" || { cat "$work/server.out" >&2; exit 1; }

# ---- nginx with a static copy of the same answer
mkdir -p "$work/www" "$work/nginx"
curl -sf "http://127.0.0.1:$p_http/config" -o "$work/www/config"
size=$(stat -c %s "$work/www/config")
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  default_type "text/html; charset=ISO-8859-1";
  keepalive_requests 1000000;
  server { listen 127.0.0.1:$n_http; root $work/www; }
  server {
    listen 127.0.0.1:$n_https ssl;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    ssl_protocols TLSv1.2;
    root $work/www;
  }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" 3>&- &
nginx_pid=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$n_http/config" -o /dev/null && break; sleep 0.1; done

# ---- the runs
auth="Authorization: Basic $(printf bench:bench | base64)"
run() {  # url connections [header] => "requests/s p99"
  local url=$1 c=$2 t=$(( $2 < 2 ? $2 : 2 ))
  local out
  if [ $# -gt 2 ]; then out=$(wrk 3>&- -t"$t" -c"$c" -d"$duration" --latency -H "$3" "$url")
  else out=$(wrk 3>&- -t"$t" -c"$c" -d"$duration" --latency "$url"); fi
  local rps p99
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  echo "$rps $p99"
}

echo "GET /config ($size bytes) vs nginx static file; $(nproc) cores; $duration per run; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "| protocol | connections | Plinthar req/s | Plinthar p99 | nginx req/s | nginx p99 | ratio |"
echo "|---|---|---|---|---|---|---|"
for proto in HTTP HTTPS; do
  for c in 1 8 64; do
    if [ $proto = HTTP ]; then
      read -r ours ours99 < <(run "http://127.0.0.1:$p_http/config" "$c")
      read -r theirs theirs99 < <(run "http://127.0.0.1:$n_http/config" "$c")
    else
      read -r ours ours99 < <(run "https://127.0.0.1:$p_https/config" "$c" "$auth")
      read -r theirs theirs99 < <(run "https://127.0.0.1:$n_https/config" "$c")
    fi
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    echo "| $proto | $c | $ours | $ours99 | $theirs | $theirs99 | ${ratio}x |"
  done
done
