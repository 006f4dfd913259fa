// Reads IMSC documents with the imscJS reference implementation (its document and ISD modules) and prints,
// for each file, every paragraph shown: "begin end text" at each media-time event, one line each, and
// "ERROR <message>" when the document does not parse. With --regions, it prints instead one line for each
// region shown at each event: "begin end id left top width height content", the lengths in pixels of the
// document's extent (percent of the root container without one), the content the region's text or
// "image:SOURCE" for each image.
//   node imsc_check.js MODULE_FOLDER [--regions] FILE...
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

function imagesOf(e) {
  if (e.kind === "image") return ["image:" + e.src];
  return [].concat(...(e.contents || []).map(imagesOf));
}

function number(v) {
  return String(Math.round(v * 100) / 100);
}

// The region's origin and extent as "left top width height".
function placeOf(r, tt) {
  const w = tt.pxLength && tt.pxLength.w ? 1 / tt.pxLength.w.rw : 100;
  const h = tt.pxLength && tt.pxLength.h ? 1 / tt.pxLength.h.rh : 100;
  const o = r.styleAttrs["http://www.w3.org/ns/ttml#styling origin"];
  const x = r.styleAttrs["http://www.w3.org/ns/ttml#styling extent"];
  if (!o || !x || !o.w || !x.w) return "? ? ? ?";
  return [o.w.toUsedLength(w, h), o.h.toUsedLength(w, h), x.w.toUsedLength(w, h), x.h.toUsedLength(w, h)]
      .map(number).join(" ");
}

const regions = process.argv[3] === "--regions";
let failed = false;
for (const file of process.argv.slice(regions ? 4 : 3)) {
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
    const next = i + 1 < events.length ? events[i + 1] : events[i];
    if (regions) {
      for (const r of shown.contents || []) {
        const shownText = textOf(r);
        const content = [shownText.trim().length > 0 ? JSON.stringify(shownText) : ""].concat(imagesOf(r))
            .filter((c) => c.length > 0);
        if (!content.length) continue;
        console.log(events[i].toFixed(3) + " " + next.toFixed(3) + " " + (r.id || "-") + " " + placeOf(r, tt) + " " +
                    content.join(" "));
      }
      continue;
    }
    const texts = (shown.contents || []).map(textOf).filter((t) => t.trim().length > 0);
    for (const t of texts) console.log(events[i].toFixed(3) + " " + next.toFixed(3) + " " + JSON.stringify(t));
  }
  if (errors.length) {
    console.log("ERROR " + errors.join("; "));
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
