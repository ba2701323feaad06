// A virtual display of one program's own, with its own window manager: for
// journeys that need the keyboard focus for seconds on end, which programs
// of parallel test files on the shared display would otherwise take away,
// and for journeys that drag on the page: a window of another test mapped or
// closed under the pointer makes the web view send the page a real mouse
// move at the pointer's place, which lands in the middle of a drawn drag.

import { spawn } from 'node:child_process';
import type { ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';

export interface PrivateDisplay {
  display: string;
  close(): void;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export async function startPrivateDisplay(): Promise<PrivateDisplay> {
  let number = 900 + Math.floor(Math.random() * 90);
  while (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) number += 1;
  const display = `:${number}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  for (let i = 0; i < 100 && !existsSync(`/tmp/.X11-unix/X${number}`); i++) await sleep(50);
  let manager: ChildProcess | null = null;
  if (existsSync(`/tmp/.X11-unix/X${number}`)) {
    manager = spawn('openbox', ['--sm-disable'], { stdio: 'ignore', env: { ...process.env, DISPLAY: display } });
    await sleep(300);
  }
  return {
    display,
    close() {
      manager?.kill();
      xvfb.kill();
    },
  };
}
