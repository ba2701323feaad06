// The stack viewports whose stack `displayStack` has shown completely; only
// these are restored after a resize. A viewport leaves the set when a new
// stack starts loading into it and when it is disabled.

import type { Types } from '@cornerstonejs/core';

export const displayedViewports = new Set<Types.IStackViewport>();
