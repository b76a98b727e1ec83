// Prints encoding-japanese's Encoding.detect() for each file named on the command line, one
// "name<TAB>path" line each, for compare_guessers.py. The package is found through NODE_PATH.
'use strict';
const fs = require('fs');
const Encoding = require('encoding-japanese');

for (const path of process.argv.slice(2)) {
    const guess = Encoding.detect(fs.readFileSync(path));
    process.stdout.write(`${guess === false ? 'false' : guess}\t${path}\n`);
}
