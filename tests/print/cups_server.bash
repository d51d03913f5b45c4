# Sourced by the printing tests: a private CUPS server for this shell, on its own configuration in
# a temporary folder, reached through its own socket (CUPS_SERVER), with one PDF queue made by
# cups-pdf the ordinary way, with no media option. start_cups sets CUPS_DIR, PDF_QUEUE and PDF_OUT
# (where the queue's PDF files land); `start_cups letter` gives the queue the driver's description
# as it stands where the paper is US Letter (its default page size Letter instead of A4).
# stop_cups stops the server by its process id and removes what start_cups made.
# cups-pdf reads its configuration only from /etc/cups: the file named by the device URI (after
# the queue, which carries this shell's process id) is the one thing written outside the folder.
start_cups() {
  local sbin=/usr/sbin k
  CUPS_DIR=$(mktemp -d)
  chmod 755 "$CUPS_DIR"  # the filters run as lp and must reach the spool
  mkdir -p "$CUPS_DIR"/{etc,log,spool/tmp,cache,state,pdf,pdfspool}
  chmod 1777 "$CUPS_DIR/spool/tmp"
  cat >"$CUPS_DIR/etc/cupsd.conf" <<CONF
Listen $CUPS_DIR/cups.sock
LogLevel info
WebInterface No
Browsing No
DefaultAuthType None
MaxJobs 0
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat >"$CUPS_DIR/etc/cups-files.conf" <<CONF
ServerRoot $CUPS_DIR/etc
AccessLog $CUPS_DIR/log/access_log
ErrorLog $CUPS_DIR/log/error_log
PageLog $CUPS_DIR/log/page_log
RequestRoot $CUPS_DIR/spool
TempDir $CUPS_DIR/spool/tmp
CacheDir $CUPS_DIR/cache
StateDir $CUPS_DIR/state
FileDevice Yes
CONF
  export CUPS_SERVER=$CUPS_DIR/cups.sock
  "$sbin/cupsd" -f -c "$CUPS_DIR/etc/cupsd.conf" -s "$CUPS_DIR/etc/cups-files.conf" </dev/null \
    >"$CUPS_DIR/log/cupsd.out" 2>&1 &
  CUPS_PID=$!
  for ((k = 0; k < 200; k++)); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    kill -0 "$CUPS_PID" 2>/dev/null || break
    sleep 0.1
  done
  if ! lpstat -r 2>/dev/null | grep -q "is running"; then
    echo "cupsd did not start: $(cat "$CUPS_DIR/log/cupsd.out" "$CUPS_DIR/log/error_log" 2>/dev/null)" >&2
    return 1
  fi
  PDF_QUEUE=keldpdf$$
  PDF_OUT=$CUPS_DIR/pdf
  CUPS_PDF_CONF=/etc/cups/cups-pdf-$PDF_QUEUE.conf
  cat >"$CUPS_PDF_CONF" <<CONF
Out $PDF_OUT
Spool $CUPS_DIR/pdfspool
Log $CUPS_DIR/log
AnonDirName $PDF_OUT
Label 1
Grp root
UserUMask 0022
GSTmp $CUPS_DIR/spool/tmp
CONF
  local ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  if [[ "${1:-}" == letter ]]; then
    ppd=$CUPS_DIR/CUPS-PDF_letter.ppd
    sed -E 's/^\*Default(PageSize|PageRegion|ImageableArea|PaperDimension): A4/*Default\1: Letter/' \
      /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd >"$ppd"
  fi
  # Poppler's pdftops keeps the fonts as they are; the default renderer may not be there.
  "$sbin/lpadmin" -p "$PDF_QUEUE" -E -v "cups-pdf:/$PDF_QUEUE" -P "$ppd" \
    -o pdftops-renderer-default=pdftops -o printer-error-policy=abort-job || return 1
  "$sbin/lpadmin" -d "$PDF_QUEUE" || return 1
}

stop_cups() {
  if [[ -n "${CUPS_PID:-}" ]]; then
    kill "$CUPS_PID" 2>/dev/null || true
    wait "$CUPS_PID" 2>/dev/null || true
    CUPS_PID=
  fi
  if [[ -n "${CUPS_PDF_CONF:-}" ]]; then rm -f "$CUPS_PDF_CONF"; fi
  if [[ -n "${CUPS_DIR:-}" ]]; then rm -rf "$CUPS_DIR"; fi
}

# Waits until every job of the server has ended; fails after a minute.
await_jobs_done() {
  local k
  for ((k = 0; k < 600; k++)); do
    [[ -z "$(lpstat -o 2>/dev/null)" ]] && return 0
    sleep 0.1
  done
  echo "jobs still pending: $(lpstat -o)" >&2
  return 1
}
