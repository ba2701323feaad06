// The tag browser in the real program: opened from the status bar on a CT,
// it lists the shown image's elements.
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { fixtureDir } from '../dicomFixtures.globalSetup';
import { app, poll, programSession } from './programSession';

const { start } = programSession();

describe('tag browser', () => {
  it('lists the elements of the shown image', async () => {
    const p = await start([path.join(fixtureDir, 'studies/ct-2022')]);
    await poll(() => app(p, 'settled()')).toBe(true);
    const clicked = await p.eval<boolean>(
      `const b = [...document.querySelectorAll('.statusbar button')].find((x) => x.textContent.includes('DICOM tags'));
       if (!b || b.disabled) return false;
       b.click();
       return true;`,
    );
    expect(clicked).toBe(true);
    await poll(() => p.eval<number>(`return document.querySelectorAll('.tags-panel .tags-body tr').length;`)).toBeGreaterThan(10);
    const text = await p.eval<string>(`return document.querySelector('.tags-panel .tags-body').textContent;`);
    expect(text).toContain('0008,0060');
    expect(text).toContain('CT');
  });
});
