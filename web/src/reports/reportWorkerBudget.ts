// Installs the report's budget in the worker that imports this module first.

import { installReportBudget } from './reportBudget';

installReportBudget(self);
