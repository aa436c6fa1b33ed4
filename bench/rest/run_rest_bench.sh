#!/usr/bin/env bash
# Load benchmark of the REST endpoint, side by side with nginx in the same run:
#   wrk against GET /config of the service program (PlintharService, two event sources,
#   log level 4), and against a static file of the same bytes served by nginx with
#   worker_processes auto, with 1, 8 and 64 connections, over HTTP and HTTPS (TLS 1.2 for
#   both; the service checks basic credentials on every HTTPS request, nginx none).
#
#   bench/rest/run_rest_bench.sh [build-dir]       (default build/default; DURATION=10s to change)
#
# Everything listens on 127.0.0.1 only; the machine roots and certificates are made for the
# run and removed after it.
set -euo pipefail

build=$(realpath "${1:-build/default}")
program=$build/service/PlintharService
duration=${DURATION:-5s}
[ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
command -v wrk >/dev/null && [ -x /usr/sbin/nginx ] || { echo "needs wrk and nginx (scripts/setup)" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
service_pid=""
nginx_pid=""
stop_service() {
  [ -n "$service_pid" ] && { kill -TERM "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true; }
  service_pid=""
}
cleanup() {
  [ -n "$nginx_pid" ] && { kill "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null || true; }
  stop_service
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
chmod 644 "$work/key.pem"

# ---- the service: a copy of the program in a machine root of its own (its log goes beside it)
start_service() {  # protocol port
  local root=$work/root-$1
  mkdir -p "$root/bin" "$root/ProgramData/Brevasko/Plinthar/Svc"
  # A copy beside, renamed over the program: the one the last run of this root started may
  # not have let go of its file yet.
  cp "$program" "$root/bin/PlintharService.new"
  mv -f "$root/bin/PlintharService.new" "$root/bin/PlintharService"
  local user="" cert="" key=""
  # Over HTTPS every request must carry credentials; an empty password needs no cipher text.
  [ "$1" = HTTPS ] && { user=bench; cert=$work/cert.pem; key=$work/key.pem; }
  cat >"$root/ProgramData/Brevasko/Plinthar/Svc/PlintharSvcConfig.xml" <<CONF
<?xml version="1.0" encoding="utf-8"?>
<WinPlintharSvcConfig>
  <SvcConfig IP="127.0.0.1" Port="$2" Protocol="$1" RootCertFile="" KeyFile="$key" CertFile="$cert"
             UserName="$user" Password="" LogLevel="4">
    <EventSources>
      <EventSource ChannelName="Application" EventSourceName="Sim"/>
      <EventSource ChannelName="System" EventSourceName="Bench"/>
    </EventSources>
  </SvcConfig>
</WinPlintharSvcConfig>
CONF
  PLINTHAR_ROOT=$root PLINTHAR_SYSTEMD_DIR=$root/systemd "$root/bin/PlintharService" >"$root/out.txt" 2>&1 &
  service_pid=$!
  local scheme=${1,,}
  for _ in $(seq 100); do
    curl -skf -u bench: "$scheme://127.0.0.1:$2/config" -o /dev/null && return 0
    sleep 0.1
  done
  cat "$root/out.txt" >&2
  exit 1
}

p_http=$(free_port); p_https=$(free_port); n_http=$(free_port); n_https=$(free_port)
start_service HTTP "$p_http"

# ---- nginx with a static copy of the same answer
mkdir -p "$work/www" "$work/nginx"
curl -sf "http://127.0.0.1:$p_http/config" -o "$work/www/config"
stop_service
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
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$n_http/config" -o /dev/null && break; sleep 0.1; done

# ---- the runs
auth="Authorization: Basic $(printf bench: | base64)"
run() {  # url connections [header] => "requests/s p99"
  local url=$1 c=$2 t=$(( $2 < 2 ? $2 : 2 ))
  local out
  if [ $# -gt 2 ]; then out=$(wrk -t"$t" -c"$c" -d"$duration" --latency -H "$3" "$url")
  else out=$(wrk -t"$t" -c"$c" -d"$duration" --latency "$url"); fi
  local rps p99
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  echo "$rps $p99"
}

echo "GET /config ($size bytes) of PlintharService vs nginx static file; load average $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; $duration per run; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "| protocol | connections | Plinthar req/s | Plinthar p99 | nginx req/s | nginx p99 | ratio |"
echo "|---|---|---|---|---|---|---|"
for proto in HTTP HTTPS; do
  if [ $proto = HTTP ]; then start_service HTTP "$p_http"; else start_service HTTPS "$p_https"; fi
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
  stop_service
done
echo
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
