// Reads IMSC documents with the imscJS reference implementation (its document and ISD modules) and prints,
// for each file, every paragraph shown: "begin end text" at each media-time event, one line each, and
// "ERROR <message>" when the document does not parse.
//   node imsc_check.js MODULE_FOLDER FILE...
const path = require("path");
const fs = require("fs");
const base = path.join(process.argv[2], "node_modules", "imsc", "src", "main", "js");
const doc = require(path.join(base, "doc.js"));
const isd = require(path.join(base, "isd.js"));

function textOf(e) {
  if (e.kind === "span" && typeof e.text === "string") return e.text;
  if (e.kind === "br") return "\n";
  return (e.contents || []).map(textOf).join("");
}

let failed = false;
for (const file of process.argv.slice(3)) {
  const xml = fs.readFileSync(file, "utf8").replace(/^\uFEFF/, "");
  let tt = null;
  const errors = [];
  try {
    tt = doc.fromXML(xml, {error: (m) => errors.push(m), fatal: (m) => errors.push(m)});
  } catch (e) {
    errors.push(String(e));
  }
  if (!tt || errors.length) {
    console.log("ERROR " + (errors.join("; ") || "no document"));
    failed = true;
    continue;
  }
  const events = tt.getMediaTimeEvents();
  for (let i = 0; i < events.length; ++i) {
    const shown = isd.generateISD(tt, events[i], {error: (m) => errors.push(m)});
    const texts = (shown.contents || []).map(textOf).filter((t) => t.trim().length > 0);
    const next = i + 1 < events.length ? events[i + 1] : events[i];
    for (const t of texts) console.log(events[i].toFixed(3) + " " + next.toFixed(3) + " " + JSON.stringify(t));
  }
  if (errors.length) {
    console.log("ERROR " + errors.join("; "));
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
