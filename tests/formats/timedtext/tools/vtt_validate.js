// Validates WebVTT files with the webvtt-parser package: prints every error as "file:line:col: message"
// and exits 1 when any file has one. Usage: node vtt_validate.js <module folder> <file>...
'use strict';
const fs = require('fs');
const path = require('path');
const { WebVTTParser } = require(path.join(process.argv[2], 'node_modules', 'webvtt-parser'));
let failed = false;
for (const file of process.argv.slice(3)) {
  const parser = new WebVTTParser();
  const tree = parser.parse(fs.readFileSync(file, 'utf8'), 'subtitles');
  for (const e of tree.errors) {
    failed = true;
    console.log(`${file}:${e.line}:${e.col === undefined ? '' : e.col}: ${e.message}`);
  }
  console.log(`${file}: ${tree.cues.length} cues`);
}
process.exit(failed ? 1 : 0);
