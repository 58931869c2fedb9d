# The service host walk of `scripts/run --demo`, sourced by scripts/run once the console has ended: the
# schema of the demo deployment brought to the program's version, the demo's form, iview and user stored,
# the service host started on the demo working folder, the calls a web client makes (login, form load,
# save, load, the iview as an HTML report and as JSON) and the saved invoice's PDFs, each shown as the
# command a person types and what it answers. It uses DEMO, ROOT, HOST_PROGRAM, DEMOAPP_TOOL and
# listening_address of scripts/run and sets HOST_PID (scripts/run's clean-up stops the host).

# shown PATH: PATH as a person in the clone types it.
shown() {
  echo "${1#"$ROOT"/}"
}

xml_escape() {
  sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g' <<<"$1"
}

# The text of a SOAP answer's <return> element (standard input), unescaped; RETURN_TEXT is the command.
RETURN_TEXT='python3 -c '"'"'import html,re,sys; m = re.search(r"<return>(.*)</return>", sys.stdin.read(), re.S); print(html.unescape(m.group(1)) if m else "")'"'"
return_text() {
  eval "$RETURN_TEXT"
}

# The rows of an HTML report (standard input) as a browser shows them, a line each, cells separated by " | ".
html_rows() {
  python3 -c '
import html.parser, sys
class Rows(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(); self.row = None; self.cell = None
    def handle_starttag(self, tag, attrs):
        if tag == "tr": self.row = []
        elif tag in ("td", "th") and self.row is not None: self.cell = []
    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.row.append(" ".join("".join(self.cell).split())); self.cell = None
        elif tag == "tr" and self.row is not None:
            if any(self.row): print(" | ".join(self.row))
            self.row = None
    def handle_data(self, data):
        if self.cell is not None: self.cell.append(data)
Rows().feed(sys.stdin.read())'
}

SESSION_ID=""
SESSION_KEY=""

# soap_call SERVICE OPERATION PARAMETER REQUEST: one call of the service host, REQUEST being the operation's
# first parameter (named PARAMETER in the service description), escaped into a SOAP envelope. Shows the
# curl command, runs it and shows the answer's return text; ANSWER holds that text, SESSION_KEY the key the
# answer hands out for the next call.
soap_call() {
  local envelope url
  envelope="<Envelope><Body><$2><$3>$(xml_escape "$4")</$3></$2></Body></Envelope>"
  url="http://$HOST/soap/$1"
  echo "  \$ curl -s -H 'Content-Type: text/xml' --data-binary '$envelope' $url"
  ANSWER=$(curl -s -H 'Content-Type: text/xml' --data-binary "$envelope" "$url" | return_text)
  echo "  $ANSWER"
  local key
  key=$(sed -n 's/^{"appsessionkey":\[{"value":"\([^"]*\)"}\]}#\$#.*/\1/p' <<<"$ANSWER")
  [ -n "$key" ] && SESSION_KEY=$key
  return 0
}

# The session attributes of a request of the logged-in user.
session_attributes() {
  echo "qopapp=\"demo\" sessionid=\"$SESSION_ID\" username=\"$DEMO_USER\" appsessionkey=\"$SESSION_KEY\""
}

demo_walk() {
  local folder="$DEMO/work" failed=0
  cat <<EOF

The console has ended. Next, the road of a web client on the deployment "demo".

1. The schema updater brings the schema of "demo" to the program's version (a second run does nothing):
  \$ $(shown "$HOST_PROGRAM") update-schema --folder $folder --connection demo
EOF
  "$HOST_PROGRAM" update-schema --folder "$folder" --connection demo </dev/null >"$DEMO/update.out" 2>&1 || failed=1
  sed -n 1,3p "$DEMO/update.out" | sed 's/^/  /'
  echo "  ... (each version and step as it starts; the whole output: $DEMO/update.out)"
  tail -n 1 "$DEMO/update.out" | sed 's/^/  /'
  echo "  \$ $(shown "$HOST_PROGRAM") update-schema --folder $folder --connection demo"
  "$HOST_PROGRAM" update-schema --folder "$folder" --connection demo </dev/null 2>&1 | sed 's/^/  /'
  [ "${PIPESTATUS[0]}" -eq 0 ] || failed=1

  DEMO_USER=alice
  local password
  password=$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')
  cat <<EOF

2. The demo stores the invoice form "sinv" (a header and a grid of lines), the customer form with customer
   55 "Acme", the iview "sinvlines" of the invoice lines, and the user $DEMO_USER with the password
   $password, who may use the form and the iview ($(shown "$DEMOAPP_TOOL") setup; a deployment of your own
   gets its forms and iviews from its releases and its users from its administrator).
EOF
  QO_DEMO_PASSWORD=$password "$DEMOAPP_TOOL" setup --folder "$folder" --connection demo --user "$DEMO_USER" </dev/null ||
    failed=1

  cat <<EOF

3. The service host serves the demo working folder (on a free port):
  \$ $(shown "$HOST_PROGRAM") --folder $folder --port 0
EOF
  # The host's calls read the local properties file of the program folder; the demo's is empty.
  [ -f "$folder/qoprops.xml" ] || : >"$folder/qoprops.xml"
  "$HOST_PROGRAM" --folder "$folder" --port 0 </dev/null >"$DEMO/host.out" 2>"$DEMO/host.log" &
  HOST_PID=$!
  HOST=$(listening_address "$HOST_PID" "$DEMO/host.out")
  if [ -z "$HOST" ]; then
    echo "The service host did not start:" >&2
    cat "$DEMO/host.out" "$DEMO/host.log" >&2
    return 1
  fi
  echo "  listening on $HOST"
  echo "  (its log: $DEMO/host.log; the service descriptions: http://$HOST/wsdl/Login, /wsdl/KMVTStruct, /wsdl/Iview)"

  local digest
  digest=$(printf '%s' "$password" | md5sum | cut -c1-32)
  cat <<EOF

4. Log in through the Login service (the password goes as its MD5 digest: printf '%s' $password | md5sum);
   the answer is the session id and the first session key:
EOF
  soap_call Login Login xml "<root qopapp=\"demo\" sessionid=\"new\" username=\"$DEMO_USER\" password=\"$digest\"/>"
  SESSION_ID=$(sed -n 's/^{"sessionid":"\([0-9a-f]*\)".*/\1/p' <<<"$ANSWER")
  SESSION_KEY=$(sed -n 's/.*"appsessionkey":"\([^"]*\)"}$/\1/p' <<<"$ANSWER")
  [ -n "$SESSION_ID" ] || failed=1

  cat <<EOF

5. Load the blank invoice form; each answer of the form service starts with the next session key, then the
   time taken, then the form's fields:
EOF
  soap_call KMVTStruct DoFormLoad xml "<root $(session_attributes) transid=\"sinv\" recordid=\"0\"/>"

  local data
  data='<data transid="sinv"><docno>A-1</docno><docdate>05/03/2024</docdate><amount>13.00</amount>'
  data+='<customer id="55">Acme</customer><note>first order</note><rate>1</rate><qopcurrencydec>2</qopcurrencydec>'
  data+='<item rowno="1">pen</item><qty rowno="1">2</qty><price rowno="1">1.50</price><sinvdetrow rowno="1"/>'
  data+='<item rowno="2">ink</item><qty rowno="2">5</qty><price rowno="2">2.00</price><sinvdetrow rowno="2"/>'
  data+='</data>'
  cat <<EOF

6. Save an invoice with two lines; the answer names the new record:
EOF
  soap_call KMVTStruct SaveData xml "<root $(session_attributes)>$data</root>"
  local recordid
  recordid=$(sed -n 's/.*Sales Saved,recordid=\([0-9]*\)".*/\1/p' <<<"$ANSWER")
  [ -n "$recordid" ] || failed=1

  cat <<EOF

7. Load it back by its record id:
EOF
  soap_call KMVTStruct LoadData s "<root $(session_attributes) transid=\"sinv\" recordid=\"$recordid\"/>"

  local report="$folder/sinvlines.htm" request
  request="<root $(session_attributes) iview=\"sinvlines\" output=\"html\" pagesize=\"50\" pageno=\"1\">"
  request+='<params><p param="minamount" value="0" datatype="n"/></params></root>'
  local envelope="<Envelope><Body><RunIview><xml>$(xml_escape "$request")</xml></RunIview></Body></Envelope>"
  cat <<EOF

8. Run the iview "sinvlines" (the invoice lines, a subtotal per invoice and the grand total) through the
   Iview service with its parameter minamount and a page of 50 rows, as an HTML report, and save the report:
  \$ curl -s -H 'Content-Type: text/xml' --data-binary '$envelope' http://$HOST/soap/Iview | $RETURN_TEXT > $report
EOF
  curl -s -H 'Content-Type: text/xml' --data-binary "$envelope" "http://$HOST/soap/Iview" | return_text >"$report"
  cat <<EOF
  Open file://$report in a browser. Its rows, as the browser shows them:
EOF
  local rows
  rows=$(html_rows <"$report")
  sed 's/^/  /' <<<"$rows"
  grep -q '^Total A-1 |' <<<"$rows" || failed=1

  cat <<EOF

9. The same page as JSON, for a mobile or web client of its own:
EOF
  soap_call Iview RunIview xml "${request/output=\"html\"/output=\"json\"}"

  local prints="$folder/prints"
  cat <<EOF

10. Print the saved invoice with a PDF print format and a report template of the form (the print dispatcher,
   as the program prints outside the service host; the two definitions, tests/fixtures/road/roadslip.pdd
   and roadinvoice.fr3, are imported first, under the file names a release gives them):
  \$ $(shown "$DEMOAPP_TOOL") print --folder $folder --connection demo --record $recordid --out $prints
EOF
  # The tool's error output goes to a log, shown when it fails.
  "$DEMOAPP_TOOL" print --folder "$folder" --connection demo --record "$recordid" --out "$prints" \
    </dev/null 2>"$DEMO/print.log" | sed 's/^/  /'
  if [ "${PIPESTATUS[0]}" -eq 0 ]; then
    local pdf
    for pdf in roadslip roadinvoice; do
      echo "  \$ pdftotext -layout $prints/$pdf.pdf -"
      pdftotext -layout "$prints/$pdf.pdf" - | tr -d '\f' | sed 's/^/  /; s/ *$//'
    done
    echo "  (open the two PDFs in a PDF viewer to see the pages)"
  else
    cat "$DEMO/print.log" >&2
    failed=1
  fi

  cat <<EOF

The service host serves http://$HOST until you press Enter; then the demo stops it, the fake Git host and
the database servers, and removes what it made.
EOF
  read -r _ || true
  return "$failed"
}
