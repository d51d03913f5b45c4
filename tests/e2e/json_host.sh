#!/usr/bin/env bash
# KELD_UI=json driven the way a program drives it: every line of the output is parsed as JSON, the
# words are written only when a "waiting" object asks for them, and the run ends with an "end"
# object carrying the exit status. Covers a conversion into a file named with `image`, a refused
# word, a stop answered through the question, and a damaged file's failure status.
set -euo pipefail
source "$(dirname "$0")/setup.bash"
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
export KELD_UI=json KELD_DRIVES=

write_sample_texts
pack_sample 300000 --label label.txt --message message.txt
flip_stream_byte disk.keld flipped.keld

cat > drive.py <<'EOF'
# drive.py "PROGRAM [WORD...]" SCRIPT: runs PROGRAM with its words, answers each "waiting" object with the next word of SCRIPT
# when its dialog matches ("main:ok", "question:yes"; "main:quit@ended" also waits for a text that
# holds "ended"), and checks every object it reads. Prints the objects, one per line, as JSON.
import json, subprocess, sys

program, script = sys.argv[1], [s.split(":", 1) for s in sys.argv[2:]]
script = [(d, w.split("@")[0], w.split("@")[1] if "@" in w else "") for d, w in script]
p = subprocess.Popen(program.split(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
seen = []
for raw in p.stdout:
    obj = json.loads(raw)  # fails the test on any line that is not one JSON object
    assert isinstance(obj, dict) and isinstance(obj.get("type"), str), raw
    seen.append(obj)
    if obj["type"] == "waiting":
        assert isinstance(obj["takes"], list) and all(isinstance(w, str) for w in obj["takes"]), raw
        if script and script[0][0] == obj["dialog"] and script[0][2] in obj["text"]:
            p.stdin.write(script.pop(0)[1] + "\n")
            p.stdin.flush()
        elif not script:
            p.stdin.close()
rc = p.wait(timeout=120)
assert seen and seen[-1]["type"] == "end", seen[-1:]
assert seen[-1]["status"] == rc, (seen[-1], rc)
for obj in seen:
    print(json.dumps(obj))
EOF

drive() { timeout 180 python3 drive.py "$@" > objects.json || fail "driving $* failed: $(tail -5 objects.json)"; }
# field TYPE KEY: the values of KEY in the objects of TYPE, one per line.
field() { python3 -c 'import json,sys
for l in open("objects.json"):
    o = json.loads(l)
    if o["type"] == sys.argv[1]: print(o[sys.argv[2]])' "$1" "$2"; }

# A conversion into a file named with `image`: the texts whole, the lines, progress from the first
# track to the last with its phase, the waiting main dialog with the words it takes, the end 0.
drive ./disk.keld "main:image out.img" "main:ok" "main:quit@has ended"
cmp disk.img out.img || fail "the image file differs"
[[ "$(field end status)" == 0 ]] || fail "end status: $(field end status)"
has objects.json '"type": "texts", "label": "Backup of the\r\nsample disk\r\n", "message": "Keep it dry.\r\n", "technical": ""'
field line text > lines.txt
has lines.txt "No diskette drive was found"
has lines.txt "The operation completed with no error."
field progress phase | sort -u > phases.txt
[[ "$(cat phases.txt)" == Converting ]] || fail "phases: $(cat phases.txt)"
[[ "$(field progress track | tail -1)" == 160 && "$(field progress tracks | sort -u)" == 160 ]] ||
  fail "progress does not end at track 160 of 160"
[[ "$(field progress percent | tail -1)" == 100 ]] || fail "progress does not end at 100%"
field progress percent | sort -n -c || fail "the percentage went back"
field waiting takes > takes.txt
has takes.txt "'image FILE'"
has takes.txt "'drive X:'"
field waiting text > waiting.txt
has waiting.txt "Type image FILE to write the image into a file"
has waiting.txt "Type ok to write the image into out.img"
has waiting.txt "The run has ended"

# A refused word is a note naming what the dialog takes, and nothing after it acts; the input's end
# then quits a run that restored nothing (status 1).
drive ./disk.keld "main:frobnicate" "main:ok"
field note text > notes.txt
has notes.txt "'frobnicate' is not a word of this program; the main dialog takes: ok, test"
[[ "$(field end status)" == 1 ]] || fail "a refused word's end status: $(field end status)"

# Test only on a damaged file: progress in the Testing phase, and the failure's status at the end.
drive ./flipped.keld "main:test" "main:quit@has ended"
field progress phase | grep -x Testing >/dev/null || fail "no progress in the Testing phase"
field progress phase | grep -x Stopped >/dev/null || fail "no progress in the Stopped phase after the failure"
status=$(field end status)
[[ "$status" != 0 ]] || fail "a damaged file ended with status 0"

# /I opens no dialog, and its lines are objects too: the checksums and the verdict as lines, then
# the end with the check's status.
drive "./disk.keld /I"
field line text > lines.txt
has lines.txt "The operation completed with no error."
[[ "$(field end status)" == 0 ]] || fail "/I end status: $(field end status)"
drive "./flipped.keld /I"
field line text > lines.txt
has lines.txt "damaged"
[[ "$(field end status)" != 0 ]] || fail "/I on a damaged file ended with status 0"
echo "json_host: all checks passed"
