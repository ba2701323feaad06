// Writes the open-source notices of every package the page ships with
// (the production dependency tree) into the given file.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const out = process.argv[2];
const web = path.resolve(import.meta.dirname, '..');
const tree = JSON.parse(execFileSync('npm', ['ls', '--omit=dev', '--all', '--json', '--long'], { cwd: web, maxBuffer: 64 << 20 }).toString());

const seen = new Map();
(function walk(node) {
  for (const [name, dep] of Object.entries(node.dependencies ?? {})) {
    if (!dep.path || seen.has(`${name}@${dep.version}`)) continue;
    seen.set(`${name}@${dep.version}`, { name, version: dep.version, dir: dep.path, license: dep.license });
    walk(dep);
  }
})(tree);

const parts = ['Velumix: third-party notices', '', 'The page of this program includes the following open-source packages.', ''];
for (const p of [...seen.values()].sort((a, b) => a.name.localeCompare(b.name))) {
  const file = existsSync(p.dir) ? readdirSync(p.dir).find((f) => /^(licen[cs]e|copying|notice)/i.test(f)) : undefined;
  parts.push('='.repeat(72), `${p.name} ${p.version}`, `License: ${typeof p.license === 'string' ? p.license : JSON.stringify(p.license ?? 'see package')}`, '');
  if (file) parts.push(readFileSync(path.join(p.dir, file), 'utf8').trim(), '');
}
writeFileSync(out, parts.join('\n') + '\n');
