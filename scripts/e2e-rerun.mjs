// Decides which end-to-end test files run once more after a failed run, and
// takes their first results out of the report.
//
// A page's web process can crash under the virtual display for reasons of
// the software renderer (Mesa's llvmpipe compiling a shader), which closes
// the journey's study midway. A file runs again only when it failed and the
// harness logged such a crash under it; any other failure stands.
//
//   node scripts/e2e-rerun.mjs list <e2e.xml> <crash log>
//     prints the files to run again, one per line; exits 1 when there are
//     none or when some failed file logged no crash.
//   node scripts/e2e-rerun.mjs set-aside <e2e.xml> <file>...
//     keeps the first report as <e2e.xml>.first-run and drops those files'
//     results from <e2e.xml>, so their second run's report counts instead.
import { existsSync, readFileSync, renameSync, writeFileSync } from 'node:fs';

const suites = (xml) =>
  [...xml.matchAll(/<testsuite\b[^>]*\bname="([^"]+)"[^>]*>[\s\S]*?<\/testsuite>/g)].map((m) => ({
    name: m[1],
    text: m[0],
    failed: /<(failure|error)\b/.test(m[0]),
  }));

const [command, report, ...rest] = process.argv.slice(2);
const xml = readFileSync(report, 'utf8');

if (command === 'list') {
  const log = rest[0];
  const crashedUnder = new Set(
    existsSync(log)
      ? readFileSync(log, 'utf8')
          .split('\n')
          .filter(Boolean)
          .map((line) => line.split('\t')[0])
      : [],
  );
  const failed = suites(xml).filter((s) => s.failed).map((s) => s.name);
  const unexplained = failed.filter((name) => !crashedUnder.has(name));
  if (failed.length === 0 || unexplained.length > 0) process.exit(1);
  console.log(failed.join('\n'));
} else if (command === 'set-aside') {
  const again = new Set(rest);
  renameSync(report, `${report}.first-run`);
  let kept = xml;
  for (const suite of suites(xml)) if (again.has(suite.name)) kept = kept.replace(suite.text, '');
  writeFileSync(report, kept);
} else {
  console.error('usage: e2e-rerun.mjs list <e2e.xml> <crash log> | set-aside <e2e.xml> <file>...');
  process.exit(2);
}
