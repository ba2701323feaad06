// Cine: the rate table, the series' own rate and the clip player.
export { cineRates, nextCineRate } from './rates';
export { defaultCineRate, rateOf } from '../video/frameRate';
export { startCinePlayer, stopCinePlayer } from './player';
