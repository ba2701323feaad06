// pdf.js's worker module: it sets itself up on the worker it is evaluated in.
declare module 'pdfjs-dist/build/pdf.worker.mjs';
