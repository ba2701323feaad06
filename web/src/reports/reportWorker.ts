// The worker a PDF report is read in: pdf.js's worker, with the report's
// budget installed first (imports run in order), before pdf.js sets itself
// up on this worker's messages while it is evaluated.

import './reportWorkerBudget';
import 'pdfjs-dist/build/pdf.worker.mjs';
