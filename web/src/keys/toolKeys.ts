// Which tool a physical key selects: the first tool-bar tool whose current
// letter (the user's, else the default) is on that key.

import type { Prefs } from '../prefs/prefs';
import { toolKey, toolTable } from '../tools/toolTable';

export function toolOfKeyCode(code: string, prefs: Pick<Prefs, 'keys'>): string | undefined {
  return toolTable.find((t) => {
    const letter = toolKey(t.id, prefs);
    return letter !== '' && `Key${letter.toUpperCase()}` === code;
  })?.id;
}
