// SPDX-License-Identifier: UNLICENSED
pragma solidity 0.8.28;

import {P256} from "@openzeppelin/contracts/utils/cryptography/P256.sol";
import {Math} from "@openzeppelin/contracts/utils/math/Math.sol";

interface IERC20Balance {
    function balanceOf(address holder) external view returns (uint256);
}

interface IV2Factory {
    function getPair(address a, address b) external view returns (address);
}

interface IV2Pair {
    function token0() external view returns (address);
    function getReserves() external view returns (uint112, uint112, uint32);
    function price0CumulativeLast() external view returns (uint256);
    function price1CumulativeLast() external view returns (uint256);
    function swap(uint256 out0, uint256 out1, address to, bytes calldata data) external;
}

interface IV3Factory {
    function getPool(address a, address b, uint24 fee) external view returns (address);
}

interface IV3Pool {
    function token0() external view returns (address);
    function observe(uint32[] calldata secondsAgos) external view returns (int56[] memory, uint160[] memory);
    function swap(address recipient, bool zeroForOne, int256 amountSpecified, uint160 priceLimit, bytes calldata data)
        external
        returns (int256, int256);
}

/// The trader's trading vault: holds wrapped native coin and the tokens bought with it, and lets
/// the keeper buy only inside the limits, with every buy co-signed by a P-256 key, and sell only
/// back to the wrapped coin. Tightening takes effect at once; anything looser waits `delay`.
///
/// Every keeper's sale has a floor that a price standing for less than `PRICE_WINDOW` seconds
/// moves only by its share of that window: the keeper first marks the token, which records every
/// factory pool's running sums of price and (V3) of seconds over liquidity, and the V2 pair's
/// depth; from `PRICE_WINDOW` to `PRICE_WINDOW + PRICE_SLACK` seconds later each pool's average
/// price since the mark, with the sale's own impact at that price and the pool's depth since the
/// mark, values the holding, and the best pool's value less the exit slippage is the floor. A pool
/// a stranger made or emptied can only raise that best value, never lower it. The owner sells for
/// its own least amount, or by a floor of its own mark.
contract QuarvenixVault {
    struct Limits {
        uint128 perBuy;
        uint128 perDay;
        uint32 buysPerDay;
        uint32 gap;
        uint32 open;
        uint16 exitSlipBps;
    }

    struct Attestation {
        address token;
        uint8 venue;
        address pool;
        uint256 maxIn;
        uint256 minOut;
        uint64 expiry;
        uint64 nonce;
        bytes32 policyHash;
        bytes32 commit;
    }

    struct Change {
        uint64 eta;
        bool byOwner;
        bytes detail;
    }

    /// A V3 pool's running sums of its tick and of seconds over its liquidity in range (Q128),
    /// as of a mark's block.
    struct Reading {
        int56 tickSum;
        uint160 secondsPerDepth;
    }

    /// A party's reading of every factory pool of a token against the wrapped coin, as of the
    /// mark's block: bit 0 of `found` the V2 pair, bits 1 to 4 the V3 pools of the fee tiers in
    /// `_tierFee` order. The pair's running price sum (the token's price in the wrapped coin,
    /// UQ112x112 times seconds) and its depth, the square root of its reserves' product.
    struct Mark {
        uint64 at;
        uint8 found;
        uint112 pairDepth;
        uint256 pairSum;
        Reading[4] tiers;
    }

    error NotAllowed();
    error Paused();
    error CosignerMissing();
    error Expired();
    error NonceUsed();
    error WrongPolicy();
    error NotAToken();
    error BadVenue();
    error NotThePool();
    error OverBuyCap();
    error OverDayCap();
    error TooManyBuys();
    error TooSoon();
    error TooManyOpen();
    error TooLittle();
    error UnderFloor();
    error OwnersItem();
    error NothingQueued();
    error TooEarly();
    error TooLate();
    error NotTighter();
    error BadValue();
    error OverpaidCallback();

    uint8 private constant UNISWAP_V2 = 1;
    uint8 private constant UNISWAP_V3 = 2;

    uint8 private constant POLICY = 0;
    uint8 private constant COSIGNER = 1;
    uint8 private constant KEEPER = 2;
    uint8 private constant DELAY = 3;
    uint8 private constant WITHDRAW = 4;
    uint8 private constant UNPAUSE = 5;

    /// A queued change that is not executed within this long after it came due lapses, so an
    /// old approval cannot be used long after the reason for it.
    uint256 private constant WINDOW = 172800;
    /// The longest delay, so that a raised delay can never lock the owner's funds for good.
    uint256 private constant LONGEST_DELAY = 30 days;
    uint256 private constant BPS = 10000;
    /// The seconds a price must stand to move an exit's floor: a mark serves a sale only once
    /// it is this old...
    uint256 private constant PRICE_WINDOW = 600;
    /// ...and for this long after, so the floor never averages prices long gone.
    uint256 private constant PRICE_SLACK = 300;
    uint256 private constant KEEPERS = 0;
    uint256 private constant OWNERS = 1;
    int24 private constant HIGHEST_TICK = 887272;

    bytes32 private constant DOMAIN_TYPE =
        keccak256("EIP712Domain(string name,string version,uint256 chainId,address verifyingContract)");
    bytes32 private constant ATTESTATION_TYPE = keccak256(
        "Attestation(address token,uint8 venue,address pool,uint256 maxIn,uint256 minOut,uint64 expiry,uint64 nonce,bytes32 policyHash,bytes32 commit)"
    );
    bytes32 private constant NAME_HASH = keccak256("QuarvenixVault");
    bytes32 private constant VERSION_HASH = keccak256("1");

    uint160 private constant LOWEST_PRICE = 4295128740;
    uint160 private constant HIGHEST_PRICE = 1461446703485210103287273052203988822378723970341;

    address public immutable owner;
    address public immutable weth;
    address public immutable v2Factory;
    address public immutable v3Factory;
    address public immutable quoter;

    address public keeper;
    bytes32 public cosignerX;
    bytes32 public cosignerY;
    bytes32 public policyHash;
    Limits private _limits;
    uint64 public delay;
    uint64 public pausedUntil;
    uint64 public lastBuyAt;
    uint64 public openCount;
    uint64 private _day;
    uint32 private _buys;
    uint128 private _spent;
    /// The exit slippage the owner's sales keep until `_ownerSlipUntil`: a tightening binds the
    /// owner only once it has waited the delay, so the keeper cannot block the owner's way out.
    uint16 private _ownerSlip;
    uint64 private _ownerSlipUntil;

    /// Each held token's pool of its last buy (zero once the vault holds none of it); its V2
    /// pair's depth then, in units of 2^16 (zero for none): the most of a mark's depth that its
    /// sales count; and which of its factory pools answered at its first buy, as bits of a mark's
    /// `found`: only those are marked, so that no pool made after the vault bought can set a
    /// floor.
    struct Holding {
        address pool;
        uint88 pairDepth;
        uint8 pools;
    }

    mapping(address => Holding) private _held;
    mapping(uint64 => bool) private _nonceUsed;
    mapping(uint8 => Change) private _pending;
    /// Each token's marks: the keeper's, then the owner's.
    mapping(address => Mark[2]) private _marks;

    // The one swap in flight, which alone may ask for payment, and for at most `_swapMax`.
    address private _swapPool;
    address private _swapIn;
    uint256 private _swapMax;
    uint256 private _entered = 1;

    modifier once() {
        if (_entered != 1) revert NotAllowed();
        _entered = 2;
        _;
        _entered = 1;
    }

    constructor(
        address owner_,
        address weth_,
        address v2Factory_,
        address v3Factory_,
        address quoter_,
        address keeper_,
        bytes32 cosignerX_,
        bytes32 cosignerY_,
        bytes32 policyHash_,
        Limits memory limits_,
        uint64 delay_
    ) {
        if (owner_ == address(0) || weth_.code.length == 0) revert BadValue();
        if (delay_ > LONGEST_DELAY || limits_.exitSlipBps > BPS) revert BadValue();
        if ((cosignerX_ != 0 || cosignerY_ != 0) && !P256.isValidPublicKey(cosignerX_, cosignerY_)) revert BadValue();
        owner = owner_;
        weth = weth_;
        v2Factory = v2Factory_;
        v3Factory = v3Factory_;
        quoter = quoter_;
        keeper = keeper_;
        cosignerX = cosignerX_;
        cosignerY = cosignerY_;
        policyHash = policyHash_;
        _limits = limits_;
        delay = delay_;
    }

    // Reads.

    function limits() external view returns (Limits memory) {
        return _limits;
    }

    /// What the vault spent on buys today (UTC days of the chain's clock).
    function spentToday() external view returns (uint128) {
        return _day == _today() ? _spent : 0;
    }

    function buysToday() external view returns (uint32) {
        return _day == _today() ? _buys : 0;
    }

    /// Words: the kind, the due time (0: nothing queued), 1 when the owner queued it, the
    /// detail's length in bytes, then the detail's words.
    function pending(uint8 kind) external view {
        Change storage change = _pending[kind];
        bytes memory out =
            bytes.concat(abi.encode(kind, change.eta, change.byOwner, change.detail.length), change.detail);
        assembly {
            return(add(out, 32), mload(out))
        }
    }

    /// The wrapped coin that `amount` of `token` is worth at the pool's spot price.
    function spotValue(uint8 venue, address pool, address token, uint256 amount) public view returns (uint256) {
        _checkPool(venue, pool, token);
        address token0 = IV2Pair(pool).token0();
        if (venue == UNISWAP_V2) {
            (uint256 reserve0, uint256 reserve1,) = IV2Pair(pool).getReserves();
            (uint256 own, uint256 other) = token == token0 ? (reserve0, reserve1) : (reserve1, reserve0);
            return own == 0 ? 0 : Math.mulDiv(amount, other, own);
        }
        (bool ok, bytes memory reply) = pool.staticcall(abi.encodeWithSignature("slot0()"));
        if (!ok || reply.length < 32) revert NotThePool();
        uint256 root = abi.decode(reply, (uint256));
        if (root == 0) return 0;
        if (token == token0) return Math.mulDiv(Math.mulDiv(amount, root, 1 << 96), root, 1 << 96);
        return Math.mulDiv(Math.mulDiv(amount, 1 << 96, root), 1 << 96, root);
    }

    // The keeper's policy.

    function tighten(Limits calldata next) external {
        _onlyParty();
        Limits memory now_ = _limits;
        if (
            next.perBuy > now_.perBuy || next.perDay > now_.perDay || next.buysPerDay > now_.buysPerDay
                || next.gap < now_.gap || next.open > now_.open || next.exitSlipBps > now_.exitSlipBps
        ) revert NotTighter();
        if (next.exitSlipBps < now_.exitSlipBps) {
            _ownerSlip = uint16(_ownerSlipBps());
            _ownerSlipUntil = uint64(block.timestamp + delay);
        }
        _limits = next;
    }

    function pause(uint64 until) external {
        _onlyParty();
        if (until <= pausedUntil || until <= block.timestamp) revert NotTighter();
        pausedUntil = until;
    }

    function raiseDelay(uint64 seconds_) external {
        if (msg.sender != owner) revert NotAllowed();
        if (seconds_ <= delay) revert NotTighter();
        if (seconds_ > LONGEST_DELAY) revert BadValue();
        delay = seconds_;
    }

    function revokeKeeper() external {
        _onlyParty();
        keeper = address(0);
    }

    function revokeCosigner() external {
        _onlyParty();
        cosignerX = 0;
        cosignerY = 0;
    }

    /// The keeper may queue a policy or the end of a pause; everything else is the owner's.
    function queue(uint8 kind, bytes calldata detail) external {
        bool byOwner = msg.sender == owner;
        if (!byOwner && msg.sender != keeper) revert NotAllowed();
        if (kind > UNPAUSE) revert BadValue();
        if (!byOwner && kind != POLICY && kind != UNPAUSE) revert NotAllowed();
        Change storage change = _pending[kind];
        // An owner's change that lapsed can never run: it no longer holds the keeper's queue.
        if (!byOwner && change.eta != 0 && change.byOwner && block.timestamp <= uint256(change.eta) + WINDOW) {
            revert OwnersItem();
        }
        _checkDetail(kind, detail);
        change.eta = uint64(block.timestamp + delay);
        change.byOwner = byOwner;
        change.detail = detail;
    }

    function cancel(uint8 kind) external {
        bool byOwner = msg.sender == owner;
        if (!byOwner && msg.sender != keeper) revert NotAllowed();
        Change storage change = _pending[kind];
        if (change.eta == 0) revert NothingQueued();
        if (!byOwner && change.byOwner) revert OwnersItem();
        delete _pending[kind];
    }

    function execute(uint8 kind) external once {
        _onlyParty();
        Change memory change = _pending[kind];
        if (change.eta == 0) revert NothingQueued();
        if (block.timestamp < change.eta) revert TooEarly();
        if (block.timestamp > uint256(change.eta) + WINDOW) revert TooLate();
        delete _pending[kind];
        bytes memory detail = change.detail;
        if (kind == POLICY) {
            (policyHash, _limits) = abi.decode(detail, (bytes32, Limits));
        } else if (kind == COSIGNER) {
            (cosignerX, cosignerY) = abi.decode(detail, (bytes32, bytes32));
        } else if (kind == KEEPER) {
            keeper = abi.decode(detail, (address));
        } else if (kind == DELAY) {
            delay = abi.decode(detail, (uint64));
        } else if (kind == UNPAUSE) {
            pausedUntil = abi.decode(detail, (uint64));
        } else {
            (address asset, uint256 amount) = abi.decode(detail, (address, uint256));
            if (asset == address(0)) {
                // Native coin can reach the vault only when forced in (a self-destructing
                // contract, a block reward); the owner takes it out like any other asset.
                (bool ok,) = owner.call{value: amount}("");
                if (!ok) revert BadValue();
            } else {
                _pay(asset, owner, amount);
                _settle(asset);
            }
        }
    }

    // Trading.

    function buy(Attestation calldata a, bytes32 r, bytes32 s) external once {
        if (msg.sender != keeper) revert NotAllowed();
        if (block.timestamp < pausedUntil) revert Paused();
        if (cosignerX == 0 && cosignerY == 0) revert CosignerMissing();
        if (block.timestamp > a.expiry) revert Expired();
        if (_nonceUsed[a.nonce]) revert NonceUsed();
        if (a.policyHash != policyHash) revert WrongPolicy();
        if (a.venue != UNISWAP_V2 && a.venue != UNISWAP_V3) revert BadVenue();
        if (a.token == weth || a.token.code.length == 0) revert NotAToken();

        Limits memory l = _limits;
        if (a.maxIn == 0) revert BadValue();
        if (a.maxIn > l.perBuy) revert OverBuyCap();
        uint64 today = _today();
        uint256 spent = _day == today ? _spent : 0;
        uint32 buys = _day == today ? _buys : 0;
        if (spent + a.maxIn > l.perDay) revert OverDayCap();
        if (buys >= l.buysPerDay) revert TooManyBuys();
        if (lastBuyAt != 0 && block.timestamp < uint256(lastBuyAt) + l.gap) revert TooSoon();
        bool fresh = _held[a.token].pool == address(0);
        if (fresh && openCount >= l.open) revert TooManyOpen();

        // Every counter and the nonce are written before any call leaves the vault, the signature
        // check's precompile calls included; a refusal further on undoes them with the rest of
        // the transaction.
        _nonceUsed[a.nonce] = true;
        _day = today;
        _spent = uint128(spent + a.maxIn);
        _buys = buys + 1;
        lastBuyAt = uint64(block.timestamp);
        if (fresh) openCount += 1;
        _held[a.token].pool = a.pool;

        if (!P256.verify(sha256(abi.encode(_digest(a))), r, s, cosignerX, cosignerY)) revert CosignerMissing();
        _checkPool(a.venue, a.pool, a.token);
        _noteMarkets(a.token, fresh);
        uint256 cash = IERC20Balance(weth).balanceOf(address(this));
        if (cash < a.maxIn) revert BadValue();
        uint256 held = IERC20Balance(a.token).balanceOf(address(this));
        _swap(a.venue, a.pool, weth, a.maxIn);
        if (IERC20Balance(a.token).balanceOf(address(this)) < held + a.minOut) revert TooLittle();
        uint256 paid = cash - IERC20Balance(weth).balanceOf(address(this));
        if (paid > a.maxIn) revert OverpaidCallback();
        // The day counts what was paid: a V3 swap may stop short of the whole amount.
        _spent = uint128(spent + paid);
    }

    /// The caller's reading of every factory pool of the token, which its sales from
    /// `PRICE_WINDOW` to `PRICE_WINDOW + PRICE_SLACK` seconds later are valued by. The keeper's
    /// and the owner's marks are apart, so neither can move the other's.
    function mark(address token) external {
        uint256 party = _party();
        if (token == weth || token.code.length == 0) revert NotAToken();
        Mark storage m = _marks[token][party];
        uint256 found;
        uint256 pools = _held[token].pools;
        address pair = _pairOf(token);
        if (pair != address(0) && pools & 1 != 0) {
            (uint256 sum, uint256 depth,) = _pairNow(pair, token);
            if (depth != 0) {
                m.pairSum = sum;
                m.pairDepth = uint112(depth);
                found = 1;
            }
        }
        for (uint256 i; i < 4; ++i) {
            address pool = _tierPool(token, i);
            if (pool == address(0) || pools & (2 << i) == 0) continue;
            (bool ok, int56 sum, uint160 perDepth) = _poolNow(pool);
            if (!ok) continue;
            m.tiers[i] = Reading(sum, perDepth);
            found |= 2 << i;
        }
        if (found == 0) revert NotThePool();
        m.at = uint64(block.timestamp);
        m.found = uint8(found);
    }

    /// The pool each held token was last bought in; zero once the vault holds none of it.
    function poolOf(address token) external view returns (address) {
        return _held[token].pool;
    }

    /// When the party last marked the token; 0 for none.
    function markedAt(address token, bool byOwner) external view returns (uint64) {
        return _marks[token][byOwner ? OWNERS : KEEPERS].at;
    }

    /// What selling `amount` of `token` brings at the reference of the party's mark, and through
    /// which pool: the best of the factory pools, each valued at its average price since the
    /// mark by its own output formula, capped at the wrapped coin it holds. The floor of that
    /// party's sale is this less the exit slippage. TooEarly before the mark is `PRICE_WINDOW`
    /// old (or without one), TooLate after `PRICE_WINDOW + PRICE_SLACK`.
    function exitValue(address token, uint256 amount, bool byOwner)
        public
        view
        returns (uint256 value, uint8 venue, address pool)
    {
        Mark storage m = _marks[token][byOwner ? OWNERS : KEEPERS];
        uint256 elapsed = _markAge(m.at);
        if (m.found & 1 != 0) {
            (value, pool) = _pairValue(token, amount, m, elapsed);
            venue = UNISWAP_V2;
        }
        for (uint256 i; i < 4; ++i) {
            if (m.found & (2 << i) == 0) continue;
            (uint256 worth, address tier) = _tierValue(token, amount, m, i, elapsed);
            if (worth > value || pool == address(0)) (value, venue, pool) = (worth, UNISWAP_V3, tier);
        }
    }

    /// Sells back to the wrapped coin only, through a factory pool of the token, for at least
    /// `minOut` and, for the keeper, never below its floor: the reference of its own mark (see
    /// `exitValue`) less the exit slippage. The owner's sale is bound by the owner's own `minOut`,
    /// which no pool nor the keeper can put out of reach; with a `minOut` of 0 it takes the
    /// floor of the owner's own mark instead, which keeps the slippage a keeper's tightening
    /// replaced until the delay has passed. The owner may also take the tokens out after the
    /// delay.
    function exit(address token, uint8 venue, address pool, uint256 amount, uint256 minOut) external once {
        uint256 party = _party();
        if (token == weth || token.code.length == 0) revert NotAToken();
        // Refuses any other venue as BadVenue.
        _checkPool(venue, pool, token);
        if (amount == 0 || amount > IERC20Balance(token).balanceOf(address(this))) revert BadValue();
        uint256 floor;
        // The owner who names a least amount sells for that alone, marked or not.
        if (party == KEEPERS || minOut == 0) {
            (uint256 value,,) = exitValue(token, amount, party == OWNERS);
            floor = value * (BPS - (party == OWNERS ? _ownerSlipBps() : _limits.exitSlipBps)) / BPS;
        }
        uint256 cash = IERC20Balance(weth).balanceOf(address(this));
        _swap(venue, pool, token, amount);
        uint256 got = IERC20Balance(weth).balanceOf(address(this)) - cash;
        if (got < minOut) revert TooLittle();
        if (got < floor) revert UnderFloor();
        _settleExit(token, venue, pool);
    }

    function uniswapV3SwapCallback(int256 delta0, int256 delta1, bytes calldata) external {
        if (_swapPool == address(0) || msg.sender != _swapPool) revert NotAllowed();
        int256 owed = delta0 > 0 ? delta0 : delta1;
        if (owed <= 0 || uint256(owed) > _swapMax) revert OverpaidCallback();
        _swapMax = 0;
        _pay(_swapIn, msg.sender, uint256(owed));
    }

    // Inner working.

    function _onlyParty() private view {
        if (msg.sender != keeper && msg.sender != owner) revert NotAllowed();
    }

    /// Whose mark and floor the caller's sale takes: the owner's before the keeper's.
    function _party() private view returns (uint256) {
        if (msg.sender == owner) return OWNERS;
        if (msg.sender != keeper) revert NotAllowed();
        return KEEPERS;
    }

    function _ownerSlipBps() private view returns (uint256 slip) {
        slip = _limits.exitSlipBps;
        if (block.timestamp < _ownerSlipUntil && _ownerSlip > slip) slip = _ownerSlip;
    }

    function _today() private view returns (uint64) {
        return uint64(block.timestamp / 1 days);
    }

    function _digest(Attestation calldata a) private view returns (bytes32) {
        bytes32 domain = keccak256(abi.encode(DOMAIN_TYPE, NAME_HASH, VERSION_HASH, block.chainid, address(this)));
        bytes32 item = keccak256(
            abi.encode(
                ATTESTATION_TYPE, a.token, a.venue, a.pool, a.maxIn, a.minOut, a.expiry, a.nonce, a.policyHash, a.commit
            )
        );
        return keccak256(abi.encodePacked(hex"1901", domain, item));
    }

    function _checkDetail(uint8 kind, bytes calldata detail) private pure {
        uint256 size = kind == POLICY ? 224 : (kind == COSIGNER || kind == WITHDRAW) ? 64 : 32;
        if (detail.length != size) revert BadValue();
        if (kind == POLICY) {
            (, uint256 perBuy, uint256 perDay, uint256 buys, uint256 gap, uint256 open, uint256 slip) =
                abi.decode(detail, (bytes32, uint256, uint256, uint256, uint256, uint256, uint256));
            if (
                perBuy > type(uint128).max || perDay > type(uint128).max || buys > type(uint32).max
                    || gap > type(uint32).max || open > type(uint32).max || slip > BPS
            ) revert BadValue();
        } else if (kind == COSIGNER) {
            (bytes32 x, bytes32 y) = abi.decode(detail, (bytes32, bytes32));
            if (!P256.isValidPublicKey(x, y)) revert BadValue();
        } else if (kind == KEEPER || kind == WITHDRAW) {
            // A withdrawal of the zero address takes out native coin.
            uint256 party = abi.decode(detail[:32], (uint256));
            if ((kind == KEEPER && party == 0) || party > type(uint160).max) revert BadValue();
        } else {
            uint256 value = abi.decode(detail, (uint256));
            if (value > type(uint64).max || (kind == DELAY && value > LONGEST_DELAY)) revert BadValue();
        }
    }

    /// Only the factory's own pool of the token against the wrapped coin passes.
    function _checkPool(uint8 venue, address pool, address token) private view {
        address genuine;
        if (venue == UNISWAP_V2) {
            genuine = IV2Factory(v2Factory).getPair(token, weth);
        } else if (venue == UNISWAP_V3) {
            (bool ok, bytes memory reply) = pool.staticcall(abi.encodeWithSignature("fee()"));
            if (!ok || reply.length < 32) revert NotThePool();
            uint256 fee = abi.decode(reply, (uint256));
            if (fee > type(uint24).max) revert NotThePool();
            genuine = IV3Factory(v3Factory).getPool(token, weth, uint24(fee));
        } else {
            revert BadVenue();
        }
        if (genuine == address(0) || genuine != pool) revert NotThePool();
    }

    function _swap(uint8 venue, address pool, address tokenIn, uint256 amountIn) private {
        address token0 = IV2Pair(pool).token0();
        bool inFirst = tokenIn == token0;
        if (venue == UNISWAP_V2) {
            (uint256 reserve0, uint256 reserve1,) = IV2Pair(pool).getReserves();
            (uint256 reserveIn, uint256 reserveOut) = inFirst ? (reserve0, reserve1) : (reserve1, reserve0);
            _pay(tokenIn, pool, amountIn);
            // What reached the pair, which a token taking a fee on transfer makes less.
            uint256 arrived = IERC20Balance(tokenIn).balanceOf(pool) - reserveIn;
            uint256 out = arrived * 997 * reserveOut / (reserveIn * 1000 + arrived * 997);
            if (out == 0) revert TooLittle();
            IV2Pair(pool).swap(inFirst ? 0 : out, inFirst ? out : 0, address(this), "");
        } else {
            if (amountIn > uint256(type(int256).max)) revert BadValue();
            _swapPool = pool;
            _swapIn = tokenIn;
            _swapMax = amountIn;
            IV3Pool(pool).swap(address(this), inFirst, int256(amountIn), inFirst ? LOWEST_PRICE : HIGHEST_PRICE, "");
            _swapPool = address(0);
            _swapIn = address(0);
            _swapMax = 0;
        }
    }

    /// A transfer of the vault's own tokens; a token that answers nothing counts as paid, one
    /// that answers false or fails does not.
    function _pay(address token, address to, uint256 amount) private {
        if (token.code.length == 0) revert BadValue();
        (bool ok, bytes memory reply) = token.call(abi.encodeWithSignature("transfer(address,uint256)", to, amount));
        if (!ok || (reply.length != 0 && !abi.decode(reply, (bool)))) revert BadValue();
    }

    /// A token the vault no longer holds stops counting as open.
    function _settle(address token) private {
        if (_held[token].pool == address(0)) return;
        if (IERC20Balance(token).balanceOf(address(this)) != 0) return;
        _close(token);
    }

    /// After a sale, a rest that the pool would give nothing for counts as none: dust sent in
    /// by anyone must not hold the token's open slot.
    function _settleExit(address token, uint8 venue, address pool) private {
        if (_held[token].pool == address(0)) return;
        uint256 left = IERC20Balance(token).balanceOf(address(this));
        if (left != 0 && _proceeds(venue, pool, token, left) != 0) return;
        _close(token);
    }

    function _close(address token) private {
        delete _held[token];
        delete _marks[token];
        openCount -= 1;
    }

    /// What selling `amount` would bring: the pair's own formula on V2, the spot value on V3.
    function _proceeds(uint8 venue, address pool, address token, uint256 amount) private view returns (uint256) {
        if (venue != UNISWAP_V2) return spotValue(venue, pool, token, amount);
        (uint256 reserve0, uint256 reserve1,) = IV2Pair(pool).getReserves();
        (uint256 reserveIn, uint256 reserveOut) =
            token == IV2Pair(pool).token0() ? (reserve0, reserve1) : (reserve1, reserve0);
        return Math.mulDiv(amount * 997, reserveOut, reserveIn * 1000 + amount * 997);
    }

    /// The seconds since a mark that serves a sale now.
    function _markAge(uint256 at) private view returns (uint256) {
        if (at == 0 || block.timestamp < at + PRICE_WINDOW) revert TooEarly();
        if (block.timestamp > at + PRICE_WINDOW + PRICE_SLACK) revert TooLate();
        return block.timestamp - at;
    }

    function _tierValue(address token, uint256 amount, Mark storage m, uint256 i, uint256 elapsed)
        private
        view
        returns (uint256, address tier)
    {
        tier = _tierPool(token, i);
        return (_poolValue(tier, token, amount * (1e6 - _tierFee(i)) / 1e6, m.tiers[i], elapsed), tier);
    }

    function _tierFee(uint256 i) private pure returns (uint24) {
        return i == 0 ? 100 : i == 1 ? 500 : i == 2 ? 3000 : 10000;
    }

    /// The factory's V2 pair of the token and the wrapped coin; zero when there is none, or no
    /// factory answers.
    function _pairOf(address token) private view returns (address) {
        return _addressAt(v2Factory, abi.encodeCall(IV2Factory.getPair, (token, weth)));
    }

    function _tierPool(address token, uint256 i) private view returns (address) {
        return _addressAt(v3Factory, abi.encodeCall(IV3Factory.getPool, (token, weth, _tierFee(i))));
    }

    function _addressAt(address factory, bytes memory query) private view returns (address) {
        if (factory.code.length == 0) return address(0);
        (bool ok, bytes memory reply) = factory.staticcall(query);
        if (!ok || reply.length < 32) return address(0);
        uint256 word = abi.decode(reply, (uint256));
        return word > type(uint160).max ? address(0) : address(uint160(word));
    }

    /// A buy's note of the token's markets: its V2 pair's depth now and, at its first buy, which
    /// of its factory pools answer and were not empty as this block began (an empty pool is
    /// anyone's to set; one emptied within the block, a trade's doing, still counts).
    function _noteMarkets(address token, bool fresh) private {
        Holding storage h = _held[token];
        address pair = _pairOf(token);
        uint256 depth;
        if (pair != address(0)) (, depth,) = _pairNow(pair, token);
        h.pairDepth = uint88(Math.min(depth >> 16, type(uint88).max));
        if (!fresh) return;
        uint256 found = depth != 0 ? 1 : 0;
        for (uint256 i; i < 4; ++i) {
            address pool = _tierPool(token, i);
            if (pool == address(0)) continue;
            (bool ok,,) = _poolNow(pool);
            if (ok && !_emptyBefore(pool)) found |= 2 << i;
        }
        h.pools = uint8(found);
    }

    /// Whether a V3 pool had no liquidity in range over the second before this block: its sum of
    /// seconds over liquidity (which counts an empty range as a liquidity of 1) grew by a whole
    /// unit. A pool changed within the block cannot tell, with a single observation, and is not.
    function _emptyBefore(address pool) private view returns (bool) {
        uint32[] memory ago = new uint32[](2);
        ago[0] = 1;
        try IV3Pool(pool).observe(ago) returns (int56[] memory, uint160[] memory perDepths) {
            unchecked {
                return perDepths[1] - perDepths[0] >= 1 << 128;
            }
        } catch {
            return false;
        }
    }

    /// The pair's running sum of the token's price in the wrapped coin as of this block, its
    /// depth and its wrapped coin. Trades earlier in the block do not count: the pair adds the
    /// price that stood before them at the block's first trade, and the reserves stand for a
    /// price only while no trade moved them in the block.
    function _pairNow(address pair, address token) private view returns (uint256 sum, uint256 depth, uint256 cash) {
        bool first = token == IV2Pair(pair).token0();
        (uint112 reserve0, uint112 reserve1, uint32 last) = IV2Pair(pair).getReserves();
        sum = first ? IV2Pair(pair).price0CumulativeLast() : IV2Pair(pair).price1CumulativeLast();
        unchecked {
            uint32 elapsed = uint32(block.timestamp) - last;
            if (elapsed != 0 && reserve0 != 0 && reserve1 != 0) {
                uint256 price =
                    first ? (uint256(reserve1) << 112) / reserve0 : (uint256(reserve0) << 112) / reserve1;
                sum += price * elapsed;
            }
        }
        depth = Math.sqrt(uint256(reserve0) * reserve1);
        cash = first ? reserve1 : reserve0;
    }

    /// A V3 pool's running sums of its tick and of seconds over its liquidity in range as of
    /// this block: its observation is written before the block's first swap or change of its
    /// liquidity in range, so neither counts. Not ok for a pool that cannot answer, such as one
    /// not yet initialised.
    function _poolNow(address pool) private view returns (bool ok, int56 sum, uint160 perDepth) {
        uint32[] memory ago = new uint32[](1);
        try IV3Pool(pool).observe(ago) returns (int56[] memory ticks, uint160[] memory perDepths) {
            return (true, ticks[0], perDepths[0]);
        } catch {
            return (false, 0, 0);
        }
    }

    /// What the pair's own formula gives for `amount` at its average price since the mark, at
    /// the depth of now or, if more, of the mark up to the depth at the buy (liquidity added for
    /// the mark's block alone does not count); never more than it holds.
    function _pairValue(address token, uint256 amount, Mark storage m, uint256 elapsed)
        private
        view
        returns (uint256, address pair)
    {
        pair = _pairOf(token);
        (uint256 sum, uint256 depth, uint256 cash) = _pairNow(pair, token);
        uint256 price;
        unchecked {
            price = (sum - m.pairSum) / elapsed;
        }
        if (price == 0) return (0, pair);
        uint256 kept = Math.min(m.pairDepth, uint256(_held[token].pairDepth) << 16);
        return (Math.min(_pairSale(Math.max(depth, kept), price, amount * 997 / 1000), cash), pair);
    }

    /// A sale into reserves of the depth at a UQ112x112 price. The price is below 2^224, so
    /// shifting it by 32 bits before its square root keeps 16 more bits of the root (Q72) and
    /// cannot overflow.
    function _pairSale(uint256 depth, uint256 price, uint256 amountIn) private pure returns (uint256) {
        uint256 root = Math.sqrt(price << 32);
        return _out(Math.mulDiv(depth, root, 1 << 72), Math.mulDiv(depth, 1 << 72, root), amountIn);
    }

    /// The same for a V3 pool and `amountIn` after its fee: its geometric average price since
    /// the mark, and the harmonic mean of its liquidity in range since the mark as a
    /// constant-product depth at that price. Both are the pool's own running sums, which only
    /// what stood over time moves: liquidity added or taken out, or the price pushed out of range,
    /// within the mark's block or the sale's counts for no second of them.
    function _poolValue(address pool, address token, uint256 amountIn, Reading memory marked, uint256 elapsed)
        private
        view
        returns (uint256)
    {
        (bool ok, int56 sum, uint160 perDepth) = _poolNow(pool);
        if (!ok) return 0;
        uint256 depth;
        unchecked {
            // The sum grows by at least a unit a second (the liquidity is below 2^128), and wraps.
            depth = (elapsed << 128) / uint160(perDepth - marked.secondsPerDepth);
        }
        uint256 root = _averageRoot(pool, int256(sum) - int256(marked.tickSum), elapsed);
        return _poolSale(depth, root, token == IV3Pool(pool).token0(), amountIn);
    }

    /// A sale into a pool of liquidity `depth` at the price of `root`: its virtual reserves are
    /// depth / root of token0 and depth × root of token1.
    function _poolSale(uint256 depth, uint256 root, bool tokenFirst, uint256 amountIn) private pure returns (uint256) {
        uint256 low = Math.mulDiv(depth, 1 << 96, root);
        uint256 high = Math.mulDiv(depth, root, 1 << 96);
        return tokenFirst ? _out(high, low, amountIn) : _out(low, high, amountIn);
    }

    /// The square root (Q64.96) of a pool's price at the tick it averaged over `elapsed`
    /// seconds, rounded down, or the current price where it lies within that tick: a trade in
    /// this block moves it by less than a tick.
    function _averageRoot(address pool, int256 moved, uint256 elapsed) private view returns (uint256 root) {
        int256 tick = moved / int256(elapsed);
        if (moved < 0 && moved % int256(elapsed) != 0) tick -= 1;
        root = _rootAtTick(tick);
        uint256 upper = tick < HIGHEST_TICK ? _rootAtTick(tick + 1) : root;
        (bool read, bytes memory reply) = pool.staticcall(abi.encodeWithSignature("slot0()"));
        if (read && reply.length >= 32) root = Math.min(Math.max(abi.decode(reply, (uint256)), root), upper);
    }

    /// A constant-product sale of `amountIn` (after the fee) into reserves of `tokenSide`
    /// against `wethSide`.
    function _out(uint256 wethSide, uint256 tokenSide, uint256 amountIn) private pure returns (uint256) {
        return tokenSide + amountIn == 0 ? 0 : Math.mulDiv(wethSide, amountIn, tokenSide + amountIn);
    }

    /// sqrt(1.0001^tick) as a Q64.96 number: the product of the powers of sqrt(1.0001) that
    /// the tick's bits name, each 2^128 / sqrt(1.0001)^(2^i) rounded down, inverted for a
    /// positive tick.
    function _rootAtTick(int256 tick) private pure returns (uint256) {
        uint256 a = tick < 0 ? uint256(-tick) : uint256(tick);
        if (a > uint256(int256(HIGHEST_TICK))) revert NotThePool();
        uint256 r = a & 0x1 != 0 ? 0xfffcb933bd6fad37aa2d162d1a594001 : 1 << 128;
        if (a & 0x2 != 0) r = (r * 0xfff97272373d413259a46990580e2139) >> 128;
        if (a & 0x4 != 0) r = (r * 0xfff2e50f5f656932ef12357cf3c7fdcb) >> 128;
        if (a & 0x8 != 0) r = (r * 0xffe5caca7e10e4e61c3624eaa0941ccf) >> 128;
        if (a & 0x10 != 0) r = (r * 0xffcb9843d60f6159c9db58835c926643) >> 128;
        if (a & 0x20 != 0) r = (r * 0xff973b41fa98c081472e6896dfb254bf) >> 128;
        if (a & 0x40 != 0) r = (r * 0xff2ea16466c96a3843ec78b326b52860) >> 128;
        if (a & 0x80 != 0) r = (r * 0xfe5dee046a99a2a811c461f1969c3052) >> 128;
        if (a & 0x100 != 0) r = (r * 0xfcbe86c7900a88aedcffc83b479aa3a3) >> 128;
        if (a & 0x200 != 0) r = (r * 0xf987a7253ac413176f2b074cf7815e53) >> 128;
        if (a & 0x400 != 0) r = (r * 0xf3392b0822b70005940c7a398e4b70f2) >> 128;
        if (a & 0x800 != 0) r = (r * 0xe7159475a2c29b7443b29c7fa6e889d8) >> 128;
        if (a & 0x1000 != 0) r = (r * 0xd097f3bdfd2022b8845ad8f792aa5825) >> 128;
        if (a & 0x2000 != 0) r = (r * 0xa9f746462d870fdf8a65dc1f90e061e4) >> 128;
        if (a & 0x4000 != 0) r = (r * 0x70d869a156d2a1b890bb3df62baf32f6) >> 128;
        if (a & 0x8000 != 0) r = (r * 0x31be135f97d08fd981231505542fcfa5) >> 128;
        if (a & 0x10000 != 0) r = (r * 0x9aa508b5b7a84e1c677de54f3e99bc8) >> 128;
        if (a & 0x20000 != 0) r = (r * 0x5d6af8dedb81196699c329225ee604) >> 128;
        if (a & 0x40000 != 0) r = (r * 0x2216e584f5fa1ea926041bedfe97) >> 128;
        if (a & 0x80000 != 0) r = (r * 0x48a170391f7dc42444e8fa2) >> 128;
        if (tick > 0) r = type(uint256).max / r;
        return (r >> 32) + (r % (1 << 32) == 0 ? 0 : 1);
    }
}
