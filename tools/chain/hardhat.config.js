// The local development chain of the vault's io tests (tests/VaultChain): offline on the
// address and port its fixture gives, chain id 31337 (or QX_CHAIN_ID's, for a chain standing in
// for a test network), the accounts of a fixed mnemonic. When QX_CHAIN_KEYS names a file, their
// private keys are written there for the fixture's signers.
"use strict";
const fs = require("fs");
const { HDKey } = require("ethereum-cryptography/hdkey");
const { mnemonicToSeedSync } = require("ethereum-cryptography/bip39");

const mnemonic = "pepper carbon ladder ripple vivid thunder orbit zebra canvas mutual debris glory";
const count = 4;

if (process.env.QX_CHAIN_KEYS) {
  const root = HDKey.fromMasterSeed(mnemonicToSeedSync(mnemonic));
  const keys = [];
  for (let i = 0; i < count; i++) keys.push("0x" + Buffer.from(root.derive(`m/44'/60'/0'/0/${i}`).privateKey).toString("hex"));
  const file = process.env.QX_CHAIN_KEYS;
  fs.writeFileSync(file + ".part", JSON.stringify({ privateKeys: keys }), { mode: 0o600 });
  fs.renameSync(file + ".part", file);
}

module.exports = {
  networks: {
    hardhat: {
      chainId: Number(process.env.QX_CHAIN_ID || 31337),
      // The fork the vault contract is compiled for.
      hardfork: "shanghai",
      accounts: { mnemonic, count, accountsBalance: "1000000000000000000000" },
    },
  },
};
