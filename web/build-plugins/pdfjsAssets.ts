// pdf.js's WebAssembly decoders and standard fonts, served beside the page
// under "pdfjs-wasm/" and "pdfjs-fonts/" (the report panel points pdf.js
// there). The decoders' JavaScript fallbacks go too: WebKitGTK 2.50 cannot
// compile pdf.js's JPEG 2000 decoder (relaxed SIMD), and pdf.js then imports
// the fallback from the same folder. The scripting engine pdf.js also ships
// is left out: reports are shown without running their scripts.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Plugin } from 'vite';

const pdfjs = path.resolve(import.meta.dirname, '../node_modules/pdfjs-dist');

export const pdfjsFolders: Record<string, { from: string; keep: (name: string) => boolean }> = {
  'pdfjs-wasm': { from: 'wasm', keep: (name) => (!name.startsWith('quickjs') && /(\.wasm|_nowasm_fallback\.js)$/.test(name)) || name.startsWith('LICENSE') },
  'pdfjs-fonts': { from: 'standard_fonts', keep: (name) => /\.(pfb|ttf)$/.test(name) || name.startsWith('LICENSE') },
};

function assetFiles(): { fileName: string; source: string }[] {
  return Object.entries(pdfjsFolders).flatMap(([folder, { from, keep }]) =>
    readdirSync(path.join(pdfjs, from))
      .filter(keep)
      .sort()
      .map((name) => ({ fileName: `${folder}/${name}`, source: path.join(pdfjs, from, name) })),
  );
}

export function pdfjsAssets(): Plugin {
  return {
    name: 'pdfjs-assets',
    generateBundle() {
      for (const { fileName, source } of assetFiles()) this.emitFile({ type: 'asset', fileName, source: readFileSync(source) });
    },
    configureServer(server) {
      const files = new Map(assetFiles().map((f) => [`/${f.fileName}`, f.source]));
      server.middlewares.use((req, res, next) => {
        const source = files.get((req.url ?? '').split('?')[0]);
        if (!source) return next();
        res.setHeader('content-type', source.endsWith('.wasm') ? 'application/wasm' : source.endsWith('.js') ? 'text/javascript' : 'application/octet-stream');
        res.end(readFileSync(source));
      });
    },
  };
}
