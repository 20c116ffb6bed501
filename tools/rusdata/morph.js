// Writes the inflexion paradigms of the words read from standard input (one
// UTF-8 word a line) as found in the morphological dictionary of the `az`
// package: one lexeme a line, "paradigm<TAB>form tags<TAB>form tags...",
// each lexeme once, sorted. Usage: node morph.js AZ_PACKAGE_DIR < words > lexemes
'use strict';
const fs = require('fs');
const path = require('path');
const dicts = process.argv[2];
const Az = require(dicts);
const wanted = /^(NOUN|ADJF|ADJS|COMP|VERB|INFN|PRTF|PRTS|GRND|NUMR)/;
Az.Morph.init(path.join(dicts, 'dicts'), function(err) {
  if (err) { console.error(err); process.exit(1); }
  const words = fs.readFileSync(0, 'utf8').split('\n').filter(w => w.length > 0);
  const seen = new Map();
  for (const w of words) {
    for (const p of Az.Morph(w, {typos: 0, stutter: 0})) {
      if (!p.paradigm || p.stutterCnt || p.typosCnt) continue;
      if (!wanted.test(p.tag.toString())) continue;
      const forms = [];
      for (let i = 0; i < p.formCnt; i++) {
        const f = p.inflect(i);
        forms.push(f.word + ' ' + f.tag.toString());
      }
      const key = forms[0] + '\t' + p.paradigmIdx;
      if (!seen.has(key)) seen.set(key, p.paradigmIdx + '\t' + forms.join('\t'));
    }
  }
  const keys = Array.from(seen.keys()).sort();
  const out = keys.map(k => seen.get(k)).join('\n') + '\n';
  process.stdout.write(out);
});
