import { invoke, pluginCommand } from './transport';

export const getName = () => invoke<string>(pluginCommand('app', 'name'));
export const getVersion = () => invoke<string>(pluginCommand('app', 'version'));
export const getIdentifier = () => invoke<string>(pluginCommand('app', 'identifier'));
