#!/usr/bin/env bash
# A site in a tab that fails and misbehaves, with the real program: a login
# page whose first load fails and that then loads is detected; a reload
# while a first load is held loads the address again; a download
# the program fetches itself is redirected to a second host (127.0.0.2),
# to file:, round in a loop and to a file that needs the cookie the
# redirect set; the engine's own download meets a link planted at its part
# file's name in the download folder; endless bodies fill a small disk (a 64 MiB tmpfs as the
# download folder) and bodies that stop sending hang on.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/driven_program.sh"

port=$(free_port)
python3 "$root/tests/e2e/bounds/bounds_server.py" "$port" 2>"$work/site.log" &
pids+=("$!")
base="http://127.0.0.1:$port"

data="$work/data"; home="$data/home"; dl="$home/Downloads"; mkdir -p "$dl"
# Endless bodies only where they can fill nothing but a disk of their own.
small_disk=true
if mount -t tmpfs -o size=64m tmpfs "$dl" 2>"$work/mount.err"; then
  trap 'umount -l "$dl" 2>/dev/null; cleanup' EXIT
else
  small_disk=false
  echo "# no small disk for the download folder ($(cat "$work/mount.err")): endless bodies are not asked for"
fi
total=$(( $(stat -f -c '%b' "$dl") * $(stat -f -c '%S' "$dl") ))
reserve=$((total * 5 / 100))
# A link where the engine would write its part of planted.txt, to a file
# of the user's outside the folder.
outside="$work/outside"; mkdir -p "$outside"
printf 'the user'"'"'s own\n' >"$outside/mine"
ln -s "$outside/mine" "$dl/planted.txt.wkdownload"
wait_until 60 "grep -qF 'listening' '$work/site.log'"

# The program's own end is only a bound: the script stops it once it has
# seen what it waits for.
start_driven "$data" "$home" "$base" 900 "$root/tests/e2e/bounds/bounds_driver.js" \
  "window.__E2E_SMALL_DISK__=$small_disk;"
o="$data/out.log"
s="$work/site.log"

# An endless download's file gets a second name before the site sends it a
# byte (the site starts with the next mark): the space it fills stays taken
# when the program removes it, so the free space it left is there to read
# once it has ended, however late a loaded machine gets to look (a sampler
# of the free space misses that moment there).
held="$dl/.held"; mkdir -p "$held"

# The driver asks for each download once the one before has begun: its
# file is reserved in the download folder, or the program has said how it
# ended. The site passes each mark on to the page in the tab.
mark() { python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1]).read()' "$base/mark"; }
downloads=(stall.bin own_stall.bin x_leak.txt c_cookie.txt a_tofile.txt a_loop.txt planted.txt)
$small_disk && downloads+=(endless.bin own_endless.bin)
for name in "${downloads[@]}"; do
  wait_until 120 "[ -e '$dl/$name' ] || grep -qF '$dl/$name' '$o'" || break
  # (the engine writes into NAME.wkdownload, and may have begun already)
  case "$name" in
    *endless.bin) ln "$dl/$name" "$held/$name"; ln "$dl/$name.wkdownload" "$held/$name.wkdownload" 2>/dev/null ;;
  esac
  mark
done

wait_until 90 "grep -qF 'E2E all asked' '$o' 2>/dev/null"
check "a login page that failed and then loads is detected" \
  "grep -qF '[로그인] 자동 감지 — 성공 리다이렉트: $base/m.naver.com/home' '$o' && grep -qF 'E2E login tab closed' '$o'"
check "its first load did fail (the connection was dropped)" "grep -q '/nid.naver.com/login .* dropped' '$s'"
check "a reload while a tab's first load is held loads the address again" \
  "grep -q 'GET /held.html .* held' '$s' && grep -qF 'E2E held shown' '$o'"

check "the file the second host sent is saved" \
  "wait_until 30 \"[ \\\"\\\$(cat '$dl/x_leak.txt' 2>/dev/null)\\\" = 'from the second host' ]\""
check "the second host never saw the site's cookies" \
  "grep -q '^127.0.0.2 GET /leak.txt cookie=\[\] ' '$s' && ! grep -q '^127.0.0.2 .*SECRET127\|^127.0.0.2 .*STRICT' '$s'"
check "and got only the page's origin as Referer" \
  "grep -qF '127.0.0.2 GET /leak.txt cookie=[] referer=[$base/]' '$s'"
check "the site's own hop carried its login, and the linking page as Referer, as the engine's did" \
  "[ \$(grep -cF '127.0.0.1 GET /dl/leak cookie=[sess=SECRET127; strict=STRICT] referer=[$base/click.html?leak]' '$s') -eq 2 ]"
check "a file behind a redirect that sets its cookie is saved" \
  "wait_until 30 \"[ \\\"\\\$(cat '$dl/c_cookie.txt' 2>/dev/null)\\\" = \\\"opened by the hop's cookie\\\" ]\""
check "the file's hop carried the cookies a browser keeps, and no other" \
  "grep -q '^127.0.0.1 GET /dl/cookie-file cookie=\[[^]]*hop=HOP1' '$s' && grep -q '^127.0.0.1 GET /dl/cookie-file cookie=\[[^]]*folder=HOP2' '$s' &&
   ! grep -q 'ELSEWHERE\|FOREIGN\|SECURE' '$s'"
check "the engine's store keeps the redirect's cookie: its next request carries it" \
  "grep -q '^127.0.0.1 GET /dl/tofile cookie=\[[^]]*hop=HOP1' '$s'"
check "a typed address gets no Referer from the own fetch either (never about:blank)" \
  "[ \$(grep -c '127.0.0.1 GET /dl/tofile .* referer=\[\] ' '$s') -eq 2 ]"
check "a redirect to file: fails with where it led" \
  "wait_for_line '$o' '[내려받기] 실패: $dl/a_tofile.txt: 다른 주소로 보냄: file:///etc/passwd' && [ ! -e '$dl/a_tofile.txt' ]"
check "a loop of redirects ends after 20 ($(grep -c 'GET /dl/loop' "$s") requests)" \
  "wait_for_line '$o' '[내려받기] 실패: $dl/a_loop.txt: 다른 주소로 너무 여러 번 보냄 (20번 넘게)' && [ \$(grep -c 'GET /dl/loop' '$s') -eq 22 ]"

check "a link at the part file's name is not written through" \
  "[ \"\$(cat '$outside/mine')\" = \"the user's own\" ] && [ \"\$(readlink '$dl/planted.txt.wkdownload')\" = '$outside/mine' ]"
check "the engine's download is saved at its name beside it, a plain file" \
  "wait_for_line '$o' '[내려받기] 저장: $dl/planted.txt' && [ -f '$dl/planted.txt' ] && [ ! -L '$dl/planted.txt' ] &&
   [ \"\$(cat '$dl/planted.txt')\" = \"the engine's copy\" ]"

$small_disk && for name in endless.bin own_endless.bin; do
  check "the endless $name stops at the free-space limit" \
    "wait_until 60 \"grep -q '^\[내려받기\] 실패: $dl/$name: 디스크의 남은 공간이 3.2 MiB 아래로 줄어듭니다$' '$o'\""
  check "and its partial file is gone" "[ ! -e '$dl/$name' ]"
done
# The engine reports bytes once it has written them: within a chunk or so
# of the reserve.
least=$(( $(stat -f -c '%a' "$dl") * $(stat -f -c '%S' "$dl") ))
rm -rf "$held"
$small_disk && check "the disk kept its reserve of $reserve bytes (free at the end $least)" \
  "[ '$least' -ge $((reserve - 1024 * 1024)) ] && [ '$least' -lt $((reserve + 8 * 1024 * 1024)) ]"

for name in stall.bin own_stall.bin; do
  check "a body that stops sending ($name) ends after 60 s" \
    "wait_until 100 \"grep -q '^\[내려받기\] 실패: $dl/$name: 60초 동안 받은 데이터가 없습니다$' '$o'\" && [ ! -e '$dl/$name' ]"
done
check "no download leaves its private folder behind ($(ls -A "$dl" | grep -c '^\.pallimo-download-'))" \
  "! ls -A '$dl' | grep -q '^\.pallimo-download-'"
check "no window or web view was touched off the event loop" "! grep -qF 'off the event-loop thread' '$data/err.log'"
stop_app
cp "$o" "$artifacts/e2e-tab-faults.out.log"; cp "$data/err.log" "$artifacts/e2e-tab-faults.err.log"
cp "$s" "$artifacts/e2e-tab-faults.site.log"

finish
