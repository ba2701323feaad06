// Cine: the rate table, the series' own rate and the clip player.
export { nextCineRate } from './rates';
export { defaultCineRate } from '../video/frameRate';
export { startCinePlayer, stopCinePlayer } from './player';
