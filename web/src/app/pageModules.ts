// The page modules that plug into the imaging engine, the registry, the
// viewer services and the frame's seams. Each entry installs its module's
// hooks and gives back the function that takes them out again. The boot
// runs them all once, before the application mounts and so before the first
// viewport sets imaging up; a module whose part is built adds its installer
// here.

import { installClinical } from '../clinical/installClinical';
import { installCornerText } from '../corner';
import { installSync } from '../sync';
import { installExportAndMpr } from '../export/installExport';
import { installMeasure } from '../measure/installMeasure';
import { installPacs } from '../pacs/installPacs';
import { installPacsWindow } from '../pacs/pacsWindow';
import { installTools } from '../tools/installTools';
import { installDerivedViews } from './derived/installDerived';
import type { AppCtx } from './flows/context';

export type ModuleInstaller = () => () => void;

export const pageModules: ModuleInstaller[] = [
  installTools,
  installMeasure,
  installExportAndMpr,
  installCornerText,
  installSync,
  installPacs,
  installClinical,
  installDerivedViews,
];

/**
 * Modules with a part per window: installed with the window's context when
 * its application mounts (before the rest of its wiring), taken out when it
 * unmounts.
 */
export type WindowModuleInstaller = (ctx: AppCtx) => () => void;

export const windowModules: WindowModuleInstaller[] = [installPacsWindow];

export function installWindowModules(ctx: AppCtx, modules: readonly WindowModuleInstaller[] = windowModules): () => void {
  const stops = modules.map((install) => install(ctx));
  return () => {
    for (const stop of stops.reverse()) stop();
  };
}

let installed: (() => void)[] | null = null;

/** Installs every page module (a second call does nothing); gives the uninstall of them all. */
export function installPageModules(modules: readonly ModuleInstaller[] = pageModules): () => void {
  if (!installed) installed = modules.map((install) => install());
  return () => {
    for (const remove of (installed ?? []).reverse()) remove();
    installed = null;
  };
}
